/*
 * Tests TBufferedStreamReader on files written into a temporary directory. They cover line reading
 * with the default and a custom terminator, over buffers small enough to split terminators, as
 * well as byte, string and whole-file reads. They also check that the reader refuses an invalid
 * descriptor and that every write-side operation throws a named error while reading still works.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "codec/BufferedStreamReader.h"
#include "support/TestSupport.h"

using namespace vexlo;
using vexlo::test::TempDir;
using vexlo::test::writeFile;

TEST(BufferedStreamReader, LinesAcrossTinyBuffers) {
    TempDir dir;
    writeFile(dir / "f", "one\r\ntwo\r\n\r\nthree\nfour\rstill four\r\nlast");
    // Buffers of 1 to 7 bytes force refills in the middle of "\r\n". A lone "\r" stays inside the
    // line, "\r\n\r\n" yields an empty line, and the unterminated "last" is still returned.
    for (std::size_t buf : {1, 2, 3, 7, 61440}) {
        auto r = TBufferedStreamReader::openFile(dir / "f", buf);
        ASSERT_TRUE(r);
        std::vector<std::string> lines;
        std::string l;
        std::int64_t n;
        // ReadLine returns the length of the line it stored, or a negative value once the data is
        // exhausted.
        while ((n = r->ReadLine(l, true)) >= 0) {
            EXPECT_EQ(n, static_cast<std::int64_t>(l.size()));
            lines.push_back(l);
        }
        EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "", "three", "four\rstill four", "last"})) << buf;
        // Position equals Size after all lines are read, so no bytes are left unread.
        EXPECT_EQ(r->Position(), r->Size());
    }
}

TEST(BufferedStreamReader, UnstrippedLinesKeepTheirTerminator) {
    TempDir dir;
    writeFile(dir / "f", "a\r\nb|c|");
    auto r = TBufferedStreamReader::openFile(dir / "f", 4);
    std::string l;
    // Without stripping, the terminator stays in the line and counts in the returned length: "a"
    // plus "\r\n" gives 3.
    EXPECT_EQ(r->ReadLine(l, false), 3);
    EXPECT_EQ(l, "a\r\n");
    EXPECT_EQ(r->Position(), 3);
    r->SetLineTerminator("|");
    EXPECT_EQ(r->GetLineTerminator(), "|");
    EXPECT_EQ(r->ReadLine(l, true), 1);
    EXPECT_EQ(l, "b");
    EXPECT_EQ(r->ReadLine(l, true), 1);
    // The final "|" ends "c", and no empty line follows it.
    EXPECT_EQ(r->ReadLine(l, true), -1);
}

TEST(BufferedStreamReader, CharsStringsAndAll) {
    TempDir dir;
    writeFile(dir / "f", std::string("\xffxyz12345", 9));
    // A 2-byte buffer makes each of the reads below cross a refill.
    auto r = TBufferedStreamReader::openFile(dir / "f", 2);
    // The byte 0xff comes back as 255, not as a negative char, so -1 can only mean end of data.
    EXPECT_EQ(r->GetChar(), 255);
    EXPECT_EQ(r->ReadString(3), "xyz");
    EXPECT_EQ(r->Position(), 4);
    // Asking for more than is left returns only the 5 remaining bytes.
    EXPECT_EQ(r->ReadString(100), "12345");
    EXPECT_EQ(r->GetChar(), -1);
    // ReadAll returns the whole file even though the position is already at the end.
    EXPECT_EQ(r->ReadAll(), std::string("\xffxyz12345", 9));
    EXPECT_EQ(r->Size(), 9);
}

TEST(BufferedStreamReader, Messages) {
    EXPECT_THROW(
        {
            try {
                TBufferedStreamReader r(-1, 10, false);
            } catch (const EBufferedStreamReader& e) {
                EXPECT_STREQ(e.what(), "TBufferedStreamReader.Create: need a valid TFileStream");
                // The exception is rethrown after its text is checked, so EXPECT_THROW still sees
                // it.
                throw;
            }
        },
        EBufferedStreamReader);
    TempDir dir;
    writeFile(dir / "f", "x");
    const int fd = ::open((dir / "f").c_str(), O_RDONLY);
    TBufferedStreamReader r(fd, 16, true);
    // Returns "no error" when op does not throw, so a missing exception fails the comparison.
    auto msg = [](auto&& op) {
        try {
            op();
        } catch (const EBufferedStreamReader& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(msg([&] { r.Write("a", 1); }), "Write: illegal operation on a buffered reader");
    EXPECT_EQ(msg([&] { r.SetSize(0); }), "SetSize: illegal operation on a buffered reader");
    EXPECT_EQ(msg([&] { r.WriteString("a"); }), "WriteString: illegal operation on a buffered reader");
    EXPECT_EQ(msg([&] { r.PutChar('a'); }), "PutChar: illegal operation on a buffered reader");
    EXPECT_EQ(msg([&] { r.PutLine("a"); }), "PutLine: illegal operation on a buffered reader");
    EXPECT_EQ(msg([&] { r.Flush(); }), "Flush: illegal operation on a buffered reader");
    EXPECT_EQ(msg([&] { r.FlushBuffer(); }), "FlushBuffer: illegal operation on a buffered reader");
    // The failed write calls leave the reader usable.
    EXPECT_EQ(r.GetChar(), 'x');
}
