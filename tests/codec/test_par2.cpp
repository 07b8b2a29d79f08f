// PAR2 reader and verifier against sets made by the par2 tool, and hand-made packets.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>

#include "base/BinaryFile.h"
#include "codec/par2/IntegerList.h"
#include "codec/par2/Par2.h"
#include "codec/par2/Par2Cache.h"
#include "codec/par2/Par2Names.h"
#include "support/Par2Command.h"
#include "support/TestData.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using namespace vexlo;
using vexlo::test::md5Of;
using vexlo::test::par2Create;
using vexlo::test::randomBytes;
using vexlo::test::TempDir;

namespace {

// Little-endian encoding of the low n bytes of v, as PAR2 fields use; le(0x0102, 4) gives the
// bytes 02 01 00 00.
std::string le(std::uint64_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
    return s;
}

// One packet with a correct MD5.
std::string packet(const std::string& setId, const char (&type)[17], const std::string& body) {
    // The MD5 covers everything after the 32-byte lead: set id, the 16-byte type (the array's
    // terminator is dropped) and the body.
    std::string tail = setId + std::string(type, 16) + body;
    Md5Digest md = md5Of(tail);
    // The length counts the whole packet: 8 magic + 8 length + 16 MD5 + 16 set id + 16 type = 64,
    // plus the body. The magic is built with an explicit size because it holds a NUL byte.
    return std::string("PAR2\0PKT", 8) + le(64 + body.size(), 8) + std::string(md.begin(), md.end()) + tail;
}

// The volume files of the set in a folder, by name.
std::vector<std::string> volumes(const fs::path& dir) {
    // Directory order is unspecified, so the volume paths are sorted to give tests a fixed order.
    std::vector<std::string> v;
    for (const auto& e : fs::directory_iterator(dir))
        if (ClassifyPar2Name(e.path().string()) == Par2VolumeFile) v.push_back(e.path().string());
    std::sort(v.begin(), v.end());
    return v;
}

// Each test gets its own temporary folder, and fails at once when the par2 tool is absent; path()
// gives a file's full path in that folder.
class Par2Test : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::haveProgram("par2")) FAIL() << "the par2 tool is not installed";
    }
    std::string path(const std::string& name) const { return (dir.path() / name).string(); }
    TempDir dir;
};

}  // namespace

TEST(IntegerList, KeepsFirstOfEqualKeysAndFindsThroughTopByteIndex) {
    TIntegerList list;
    EXPECT_EQ(list.Find(5), -1);
    // Add takes a key, a file and a block; it keeps the first entry for a key and returns -1 for a
    // later duplicate.
    list.Add(0x12000001, 0, 1);
    list.Add(0x12000000, 0, 0);
    EXPECT_EQ(list.Add(0x12000001, 9, 9), -1);  // already present: ignored
    // This batch repeats 0x12000000 (already present) and 7 (twice within the batch). The keys
    // share the top byte 0x12 or sit at top bytes 0x00 and 0xFF, the ends of a top-byte index.
    list.AddMany({{0xFF000000, 1, 0}, {0x00000007, 1, 1}, {0x12000000, 7, 7}, {0x00000007, 2, 2}});
    list.BuildIndex();
    // Four distinct keys remain: 0x12000001, 0x12000000, 0xFF000000 and 7.
    ASSERT_EQ(list.Count(), 4);
    int at = list.Find(0x12000001);
    ASSERT_GE(at, 0);
    EXPECT_EQ(list.FileOf(at), 0);
    EXPECT_EQ(list.BlockOf(at), 1);
    at = list.Find(0x12000000);
    EXPECT_EQ(list.BlockOf(at), 0);  // the entry present before AddMany wins
    at = list.Find(7);
    EXPECT_EQ(list.FileOf(at), 1);  // first of the new equal keys wins
    EXPECT_GE(list.Find(0xFF000000), 0);
    EXPECT_EQ(list.Find(0x12000002), -1);
    // These miss on top bytes next to filled ones (0x12, 0xFF) and on a key just past an entry in
    // a filled bucket.
    EXPECT_EQ(list.Find(0x13000000), -1);
    EXPECT_EQ(list.Find(0xFE000000), -1);
    int pos = 0;
    EXPECT_TRUE(list.Search(0x12000000, pos));
    // Sorted ascending, the list is 7, 0x12000000, 0x12000001, 0xFF000000, so the key sits at
    // position 1.
    EXPECT_EQ(pos, 1);
    list.Clear();
    EXPECT_EQ(list.Find(7), -1);
}

TEST(Par2Names, VolumeBlockCount) {
    const struct {
        const char* name;
        int blocks;
    } cases[] = {
        {"x.vol00-03.par2", 3}, {"x.vol07+08.par2", 8}, {"x.par2", 0},         {"x.VOL07+08.par2", 8},
        {"/a/b/x.vol07+3.par2", 3}, {"x.vol1.par2", 0},  {"x.volAB+CD.par2", 0}, {"x.vol07+08", 0},
        {"x.vo07+08.par2", 0},  {"par2", 0},
    };
    // The count is the number after "+" or "-" in a ".volNN" part ("vol00-03" gives 3), and case
    // is ignored. A missing separator, non-digits, a misspelt "vo" or no ".par2" extension all
    // give 0.
    for (const auto& c : cases) EXPECT_EQ(VolumeBlockCount(c.name), c.blocks) << c.name;
}

TEST(Par2Names, FileKind) {
    const struct {
        const char* name;
        Par2FileKind kind;
    } cases[] = {
        {"x.rar", Par2DataFile},          {"x.par2", Par2IndexFile},         {"abc.par2", Par2IndexFile},
        {"movie.vol07+08.PAR2", Par2VolumeFile}, {"movie.vol1.par2", Par2IndexFile}, {"movie.part1.par2", Par2IndexFile},
        {"/dl/set/x.vol00+01.par2", Par2VolumeFile},
    };
    // Only the ".volNN+NN" shape marks a volume; "vol1" and "part1" names still count as index
    // files, and the extension is matched without case.
    for (const auto& c : cases) EXPECT_EQ(ClassifyPar2Name(c.name), c.kind) << c.name;
}

TEST_F(Par2Test, IntactSetIsCompleteByMd5WithoutReading) {
    const std::string a = randomBytes(100000, 1), b = randomBytes(50001, 2);
    test::writeFile(dir / "a.bin", a);
    test::writeFile(dir / "b.bin", b);
    // Block size 4096, 10 recovery blocks in 4 volumes. The files need ceil(100000/4096) = 25 and
    // ceil(50001/4096) = 13 blocks.
    ASSERT_TRUE(par2Create(dir.path(), "-s4096 -c10 -n4", "a.bin b.bin"));

    TPar2 set;
    ASSERT_TRUE(set.ReadPar2File(path("set.par2")));
    EXPECT_TRUE(set.packetsOk);
    EXPECT_EQ(set.blockSize, 4096);
    ASSERT_EQ(set.files.size(), 2u);
    EXPECT_EQ(set.blocksTotal, 25 + 13);
    EXPECT_EQ(set.displayName, "set.par2");
    EXPECT_EQ(set.folder, dir.path().string() + "/");
    EXPECT_NE(set.creator.find("par2cmdline"), std::string::npos);
    // Only the index file was read, so no recovery blocks are counted yet.
    EXPECT_EQ(set.recoveryBlocks, 0);
    Par2Id id{};
    // The set id can be read on its own without parsing the whole set, and it must agree with the
    // full read.
    ASSERT_TRUE(ReadPar2SetId(path("set.par2"), id));
    EXPECT_EQ(id, set.setId);

    // The data files are gone: the match must come from the MD5 alone.
    fs::remove(dir / "a.bin");
    fs::remove(dir / "b.bin");
    // A whole-file MD5 match marks every block of that file as found and returns how many were
    // newly found; an unknown MD5 finds none.
    EXPECT_EQ(set.MatchFileMD5(md5Of(randomBytes(10, 3))), 0);
    EXPECT_EQ(set.MatchFileMD5(md5Of(a)), 25);
    EXPECT_EQ(set.MatchFileMD5(md5Of(a)), 0);  // a block found again counts once
    // 25 of 38 blocks with no recovery blocks cannot be repaired.
    EXPECT_EQ(set.ClassifySet(), SetNotEnough);
    EXPECT_EQ(set.MatchFileMD5(md5Of(b)), 13);
    EXPECT_EQ(set.ClassifySet(), SetComplete);
    EXPECT_TRUE(set.files[1].changed);
}

TEST_F(Par2Test, DamagedDataIsRepairableThenNotEnoughWithoutVolumes) {
    std::string a = randomBytes(100000, 4);
    test::writeFile(dir / "a.bin", a);
    // Block size 4096, 3 recovery blocks in 2 volumes, 25 data blocks.
    ASSERT_TRUE(par2Create(dir.path(), "-s4096 -c3 -n2", "a.bin"));
    // Offset 5000 lies in block 1 (4096 to 8191), and 4096*20+7 lies in block 20, so two blocks
    // fail their checks and 23 are found.
    a[5000] ^= 1;                       // block 1
    a[4096 * 20 + 7] ^= 0x40;           // block 20
    test::writeFile(dir / "a.bin", a);

    TPar2 set;
    ASSERT_TRUE(set.ReadPar2File(path("set.par2")));
    EXPECT_EQ(set.ScanDataFile(path("a.bin")), 23);
    EXPECT_EQ(set.files[0].blockFound[1], 0);
    EXPECT_EQ(set.files[0].blockFound[20], 0);
    EXPECT_EQ(set.ClassifySet(), SetNotEnough);

    int added = 0;
    // ReadRecoveryFile counts 1 for each accepted volume; the two volumes hold 3 blocks in all,
    // enough for the 2 missing data blocks.
    for (const auto& v : volumes(dir.path())) added += set.ReadRecoveryFile(v);
    EXPECT_EQ(added, 2);
    EXPECT_EQ(set.recoveryBlocks, 3);
    EXPECT_EQ(set.recoveryFiles.size(), 2u);
    EXPECT_EQ(set.ClassifySet(), SetRepairable);

    // Clears found blocks, recovery counts and the list of recovery files.
    set.ResetFound();
    EXPECT_EQ(set.blocksFound, 0);
    EXPECT_EQ(set.recoveryBlocks, 0);
    EXPECT_TRUE(set.recoveryFiles.empty());
    EXPECT_EQ(set.ScanDataFile(path("a.bin")), 23);  // the index is rebuilt after a reset
}

TEST_F(Par2Test, ShiftedAndShortLastBlockFoundBySliding) {
    // 30 full blocks and a short last block of 1234 bytes.
    const std::string a = randomBytes(4096 * 30 + 1234, 5);
    test::writeFile(dir / "a.bin", a);
    ASSERT_TRUE(par2Create(dir.path(), "-s4096 -c1", "a.bin"));
    TPar2 set;
    ASSERT_TRUE(set.ReadPar2File(path("set.par2")));
    ASSERT_EQ(set.blocksTotal, 31);

    // Seven leading bytes put every block off its aligned position, so all 31 can only be found by
    // sliding the window byte by byte.
    test::writeFile(dir / "shifted.bin", "garbage" + a);
    EXPECT_EQ(set.ScanDataFile(path("shifted.bin")), 31);
    EXPECT_EQ(set.ClassifySet(), SetComplete);

    // Bytes lost in the middle and the start: the rest is found again by sliding.
    TPar2 set2;
    ASSERT_TRUE(set2.ReadPar2File(path("set.par2")));
    std::string cut = a.substr(100) ;
    // After the first 100 bytes are dropped, offset 4096*10 here is 41060 in the original, inside
    // block 10 (40960 to 45055), and block 0 has lost its start.
    cut.erase(4096 * 10, 33);
    test::writeFile(dir / "cut.bin", cut);
    EXPECT_EQ(set2.ScanDataFile(path("cut.bin")), 31 - 2);  // blocks 0 and 10 lost bytes
    EXPECT_EQ(set2.files[0].blockFound[0], 0);
    EXPECT_EQ(set2.files[0].blockFound[10], 0);
    EXPECT_EQ(set2.files[0].blockFound[30], 1);

    // An empty file and a foreign file find nothing.
    test::writeFile(dir / "empty.bin", "");
    EXPECT_EQ(set2.ScanDataFile(path("empty.bin")), 0);
    test::writeFile(dir / "other.bin", randomBytes(50000, 6));
    EXPECT_EQ(set2.ScanDataFile(path("other.bin")), 0);
    // A file that cannot be opened throws instead of returning 0.
    EXPECT_THROW(set2.ScanDataFile(path("missing.bin")), std::runtime_error);

    // A raised cancel flag ends a scan before it reads.
    std::atomic<bool> cancel{true};
    TPar2 set3;
    ASSERT_TRUE(set3.ReadPar2File(path("set.par2")));
    // The set keeps a pointer to the flag; with it raised the scan returns 0, and once it is
    // cleared the same set finds all 31 blocks.
    set3.setCancelFlag(&cancel);
    EXPECT_EQ(set3.ScanDataFile(path("shifted.bin")), 0);
    cancel = false;
    EXPECT_EQ(set3.ScanDataFile(path("shifted.bin")), 31);
}

TEST_F(Par2Test, RollingCrcMatchesDirectCrcAtEveryOffset) {
    // One-block files cut from the source at odd offsets: each is found by rolling the CRC.
    const std::string src = randomBytes(4096, 7);
    std::string names;
    // Each 512-byte file is one block taken at an offset that is not a multiple of 512; 3583 + 512
    // = 4095 ends one byte before src ends, so the scan must test every offset.
    for (int off : {1, 700, 1500, 2300, 3583}) {
        test::writeFile(dir / ("w" + std::to_string(off)), src.substr(off, 512));
        names += " w" + std::to_string(off);
    }
    ASSERT_TRUE(par2Create(dir.path(), "-s512 -c1", names));
    test::writeFile(dir / "src.bin", src);
    TPar2 set;
    ASSERT_TRUE(set.ReadPar2File(path("set.par2")));
    EXPECT_EQ(set.ScanDataFile(path("src.bin")), 5);
    EXPECT_EQ(set.ClassifySet(), SetComplete);
}

TEST_F(Par2Test, IdenticalBlocksOnlyTheFirstIsFoundByScanning) {
    const std::string blk = randomBytes(1024, 8);
    const std::string a = blk + randomBytes(1024, 9);
    // The shared first block gives two block entries with the same checksums, and the index keeps
    // only the first, so scanning finds 3 of the 4 blocks.
    const std::string b = blk + randomBytes(1024, 10);  // its first block equals a's
    test::writeFile(dir / "a.bin", a);
    test::writeFile(dir / "b.bin", b);
    ASSERT_TRUE(par2Create(dir.path(), "-s1024 -c1", "a.bin b.bin"));
    TPar2 set;
    ASSERT_TRUE(set.ReadPar2File(path("set.par2")));
    // The file listed second in the set holds the block the index does not know.
    const bool bSecond = set.files[1].name == "b.bin";
    EXPECT_EQ(set.ScanDataFile(path("a.bin")) + set.ScanDataFile(path("b.bin")), 3);
    EXPECT_EQ(set.files[1].blockFound[0], 0);
    EXPECT_EQ(set.files[0].blockFound[0], 1);
    EXPECT_EQ(set.ClassifySet(), SetNotEnough);
    // A whole-file MD5 match fills the block the scan could not attribute.
    EXPECT_EQ(set.MatchFileMD5(md5Of(bSecond ? b : a)), 1);
    EXPECT_EQ(set.ClassifySet(), SetComplete);
}

TEST_F(Par2Test, SameExponentInTwoVolumesCountsOnce) {
    test::writeFile(dir / "a.bin", randomBytes(20000, 11));
    ASSERT_TRUE(par2Create(dir.path(), "-s1024 -c4 -n3", "a.bin"));  // vol0+1, vol1+2, vol3+1
    // The copy holds the same recovery exponents under a different name and announced count.
    fs::copy_file(dir / "set.vol1+2.par2", dir / "copy.vol05+02.par2");
    TPar2 set;
    ASSERT_TRUE(set.ReadPar2File(path("set.par2")));
    EXPECT_TRUE(set.ReadRecoveryFile(path("set.vol1+2.par2")));
    // A volume whose exponents are all known adds nothing and is not accepted, whether it is a
    // renamed copy or the same file read again.
    EXPECT_FALSE(set.ReadRecoveryFile(path("copy.vol05+02.par2")));
    EXPECT_FALSE(set.ReadRecoveryFile(path("set.vol1+2.par2")));
    EXPECT_EQ(set.recoveryBlocks, 2);
    ASSERT_EQ(set.recoveryFiles.size(), 1u);
    // announced comes from the file name and blocks from the slices actually read; here both are
    // 2.
    EXPECT_EQ(set.recoveryFiles[0].announced, 2);
    EXPECT_EQ(set.recoveryFiles[0].blocks, 2);
    EXPECT_EQ(set.recoveryFiles[0].name, "set.vol1+2.par2");
}

TEST_F(Par2Test, DamagedPacketsFailTheIndexButNotTheVolume) {
    test::writeFile(dir / "a.bin", randomBytes(20000, 12));
    ASSERT_TRUE(par2Create(dir.path(), "-s1024 -c3 -n2", "a.bin"));  // vol0+1, vol1+2

    // A flipped byte in the index file: its packet fails the MD5 check, so no set.
    std::string index = test::readFile(dir / "set.par2");
    // Offset 100 lies inside the first packet, so that packet's MD5 no longer matches.
    index[100] ^= 1;
    test::writeFile(dir / "bad.par2", index);
    TPar2 bad;
    EXPECT_FALSE(bad.ReadPar2File(path("bad.par2")));
    EXPECT_FALSE(bad.packetsOk);

    // A volume is read through its intact packets; the volume can even make a set.
    std::string vol = test::readFile(dir / "set.vol1+2.par2");
    // The search is given a length of 16 because the type contains a NUL byte.
    std::size_t first = vol.find("PAR 2.0\0RecvSlic", 0, 16);
    ASSERT_NE(first, std::string::npos);
    // The type field starts 48 bytes into a packet and its body at 64, so first+40 is body byte
    // 24, past the 4-byte exponent in the slice data; that one slice fails and the volume keeps 1
    // of its 2.
    vol[first + 40] ^= 1;  // inside the first recovery slice
    test::writeFile(dir / "set.vol1+2.par2", vol);
    TPar2 set;
    ASSERT_TRUE(set.ReadPar2File(path("set.par2")));
    EXPECT_TRUE(set.ReadRecoveryFile(path("set.vol1+2.par2")));
    EXPECT_EQ(set.recoveryBlocks, 1);

    TPar2 fromVolume;
    // A volume also carries the main and description packets, so it can start a set; the display
    // name is the index name derived from it, while par2FileName keeps the file actually read.
    EXPECT_TRUE(fromVolume.ReadPar2File(path("set.vol0+1.par2")));
    EXPECT_EQ(fromVolume.recoveryBlocks, 1);
    EXPECT_EQ(fromVolume.displayName, "set.par2");
    EXPECT_EQ(fromVolume.par2FileName, "set.vol0+1.par2");
    EXPECT_EQ(fromVolume.recoveryFiles.at(0).announced, 1);
}

TEST(Par2Packets, MainListingMoreFilesThanDescribedFailsAndBadLengthsAreSkipped) {
    TempDir dir;
    const std::string setId(16, 'S');
    auto fileId = [](char c) { return std::string(16, c); };
    auto desc = [&](char c) {
        return packet(setId, Par2Type::FileDesc,
                      fileId(c) + std::string(16, 'm') + std::string(16, 'k') + le(10, 8) + std::string("f") + c + std::string(2, '\0'));
    };
    // Checksum body: file id and one block entry of a 16-byte MD5 and a 4-byte CRC of 99.
    auto ifsc = [&](char c) { return packet(setId, Par2Type::Ifsc, fileId(c) + std::string(16, 'b') + le(99, 4)); };
    std::string twoFiles = desc('1') + ifsc('1') + desc('2') + ifsc('2');
    // Main body: block size 1024, 3 recoverable files and their ids, one more than are described.
    std::string main3 = packet(setId, Par2Type::Main, le(1024, 8) + le(3, 4) + fileId('1') + fileId('2') + fileId('3'));
    test::writeFile(dir / "three.par2", main3 + twoFiles);
    TPar2 three;
    EXPECT_FALSE(three.ReadPar2File((dir / "three.par2").string()));
    // The packets themselves are intact, so the failure comes from the missing description alone.
    EXPECT_TRUE(three.packetsOk);
    EXPECT_EQ(three.files.size(), 3u);
    EXPECT_EQ(three.describedFiles, 2);

    // Two described files; noise between packets and packets with impossible lengths
    // are stepped over, but mark the packets as damaged.
    std::string main2 = packet(setId, Par2Type::Main, le(1024, 8) + le(2, 4) + fileId('1') + fileId('2'));
    test::writeFile(dir / "two.par2", "noise" + main2 + twoFiles);
    TPar2 two;
    ASSERT_TRUE(two.ReadPar2File((dir / "two.par2").string()));
    EXPECT_EQ(two.files[1].name, "f2");
    // Each file is 10 bytes with 1024-byte blocks, so one block apiece.
    EXPECT_EQ(two.blocksTotal, 2);
    EXPECT_EQ(two.files[0].blockCrc[0], 99u);

    // Each length is smaller than the 64-byte header or runs past the end of the file; the read
    // fails but carries on after the broken packet.
    for (std::uint64_t badLen : {0ull, 6ull, 32ull, 1ull << 40 | 64, 100000ull}) {
        std::string broken = std::string("PAR2\0PKT", 8) + le(badLen, 8) + std::string(48, 'x');
        test::writeFile(dir / "len.par2", broken + main2 + twoFiles);
        TPar2 s;
        EXPECT_FALSE(s.ReadPar2File((dir / "len.par2").string())) << badLen;
        EXPECT_EQ(s.files.size(), 2u) << badLen;  // the packets behind were still read
    }
    // A truncated file: the last packet cannot be read.
    std::string whole = main2 + twoFiles;
    // Dropping the last 3 bytes cuts off the final checksum packet.
    test::writeFile(dir / "trunc.par2", whole.substr(0, whole.size() - 3));
    TPar2 t;
    EXPECT_FALSE(t.ReadPar2File((dir / "trunc.par2").string()));
    EXPECT_THROW(t.ReadPar2File((dir / "nothere.par2").string()), std::runtime_error);
}

TEST_F(Par2Test, CacheRoundTripAndOlderVersions) {
    test::writeFile(dir / "a.bin", randomBytes(30000, 13));
    // Block size 2048 gives ceil(30000/2048) = 15 blocks, with 4 recovery blocks in 2 volumes; the
    // sorted list puts set.vol2+2.par2 second.
    ASSERT_TRUE(par2Create(dir.path(), "-s2048 -c4 -n2", "a.bin"));
    TPar2 set;
    ASSERT_TRUE(set.ReadPar2File(path("set.par2")));
    ASSERT_EQ(volumes(dir.path()).size(), 2u);
    set.ReadRecoveryFile(volumes(dir.path())[1]);
    ASSERT_EQ(set.ScanDataFile(path("a.bin")), 15);
    set.collectionName = "My post";
    set.collectionKey = "0123456789abcdef0123456789abcdef";
    set.password = "secret";
    set.unrarFolder = "/dl/out/";
    set.unrarState = UnrarPending;

    const fs::path cache = dir / "par2info.vex";
    // The same set is written twice, so the file holds two records of equal length.
    ASSERT_TRUE(WritePar2Cache(cache, {&set, &set}));
    // The cache must be readable and writable by its owner only.
    EXPECT_EQ(fs::status(cache).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    auto sets = ReadPar2Cache(cache);
    ASSERT_EQ(sets.size(), 2u);
    const TPar2& r = *sets[1];
    EXPECT_EQ(r.unrarFolder, "/dl/out/");
    EXPECT_EQ(r.password, "secret");
    EXPECT_EQ(r.unrarState, UnrarPending);
    EXPECT_EQ(r.collectionName, "My post");
    EXPECT_EQ(r.collectionKey, set.collectionKey);
    EXPECT_EQ(r.setId, set.setId);
    EXPECT_EQ(r.blocksFound, 15);
    EXPECT_EQ(r.recoveryBlocks, 2);
    EXPECT_EQ(r.recoveryExponents, set.recoveryExponents);
    EXPECT_EQ(r.files[0].blockMd5, set.files[0].blockMd5);
    EXPECT_EQ(r.files[0].blockFound, set.files[0].blockFound);
    EXPECT_EQ(r.recoveryFiles.at(0).name, "set.vol2+2.par2");
    EXPECT_EQ(r.recoveryFiles.at(0).announced, 2);
    EXPECT_EQ(r.displayName, "set.par2");
    EXPECT_EQ(r.folder, set.folder);
    EXPECT_EQ(r.windowMask, set.windowMask);

    // A read set scans like the original (its index is built on first use).
    sets[0]->ResetFound();
    EXPECT_EQ(sets[0]->ScanDataFile(path("a.bin")), 15);

    // Older records: version 2 lacks the unrar folder, version 0 the four leading fields.
    const std::string body = test::readFile(cache).substr(4);
    const std::string lead = le(8, 4) + "/dl/out/";
    ASSERT_EQ(body.substr(0, lead.size()), lead);
    // A version 2 header over records that still hold the folder: the first record is misread one
    // field off and still yields the password, while the second is rejected as damaged.
    const std::string v2 = std::string("Ver\x02", 4) + body.substr(lead.size());
    test::writeFile(dir / "v2.vex", v2);
    auto s2 = ReadPar2Cache(dir / "v2.vex");
    ASSERT_EQ(s2.size(), 1u);  // the second record still has its folder: read as damaged
    EXPECT_EQ(s2[0]->unrarFolder, "");
    EXPECT_EQ(s2[0]->password, "secret");
    EXPECT_EQ(s2[0]->blocksFound, 15);

    // The four leading fields are folder, password, unrar state (4 bytes) and collection name;
    // cutting them from both halves gives version 0 records, which have no header.
    const std::string leading = lead + le(6, 4) + "secret" + le(1, 4) + le(7, 4) + "My post";
    const std::string record = body.substr(0, body.size() / 2);
    ASSERT_EQ(record.substr(0, leading.size()), leading);
    test::writeFile(dir / "v0.vex", record.substr(leading.size()) + record.substr(leading.size()));
    auto s0 = ReadPar2Cache(dir / "v0.vex");
    ASSERT_EQ(s0.size(), 2u);
    EXPECT_EQ(s0[1]->password, "");
    EXPECT_EQ(s0[1]->unrarState, UnrarNone);
    EXPECT_EQ(s0[1]->collectionKey, set.collectionKey);
    EXPECT_EQ(s0[1]->files[0].blockCrc, set.files[0].blockCrc);

    // A truncated file keeps the complete records and is set aside.
    test::writeFile(dir / "cut.vex", test::readFile(cache).substr(0, 4 + body.size() / 2 + 20));
    auto cut = ReadPar2Cache(dir / "cut.vex");
    EXPECT_EQ(cut.size(), 1u);
    EXPECT_FALSE(fs::exists(dir / "cut.vex"));
}

TEST_F(Par2Test, MutatedAndTruncatedFilesNeverCrash) {
    const std::string a = randomBytes(30000, 14);
    test::writeFile(dir / "a.bin", a);
    ASSERT_TRUE(par2Create(dir.path(), "-s1024 -c2 -n1", "a.bin"));
    const std::string index = test::readFile(dir / "set.par2");
    const std::string volume = test::readFile(dir / volumes(dir.path()).at(0));
    std::mt19937 rng(99);
    for (int round = 0; round < 300; ++round) {
        std::string m = round % 2 ? volume : index;
        // Each round makes 1 to 8 edits: overwrite a byte, truncate, or insert 1 to 9 copies of a
        // byte.
        const int edits = 1 + static_cast<int>(rng() % 8);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = rng() % m.size();
            switch (rng() % 3) {
            case 0: m[at] = static_cast<char>(rng()); break;
            case 1: m.resize(at); break;
            default: m.insert(at, std::string(1 + rng() % 9, static_cast<char>(rng()))); break;
            }
            // The next edit takes a position modulo the size, so the text may not become empty.
            if (m.empty()) m = "x";
        }
        test::writeFile(dir / "m.par2", m);
        TPar2 set;
        const bool ok = set.ReadPar2File(path("m.par2"));
        if (ok) {
            // Whatever was read stays consistent and scannable.
            for (const auto& f : set.files) {
                EXPECT_EQ(f.blockMd5.size(), static_cast<std::size_t>(f.blockCount));
                EXPECT_EQ(f.blockFound.size(), static_cast<std::size_t>(f.blockCount));
            }
            // A block size of 0 or above the scan limit is not scanned, because the scan throws
            // for sizes over the limit.
            if (set.blockSize > 0 && set.blockSize <= TPar2::kMaxScanBlockSize) set.ScanDataFile(path("a.bin"));
            EXPECT_LE(set.blocksFound, set.blocksTotal);
        }
        TPar2 good;
        ASSERT_TRUE(good.ReadPar2File(path("set.par2")));
        good.ReadRecoveryFile(path("m.par2"));
        // The volume holds 2 slices, and a slice repeated by mutation counts once, so at most 2
        // can be added.
        EXPECT_LE(good.recoveryBlocks, 2);
    }
}

TEST(Par2Packets, HugeBlockSizeIsRefusedByTheScan) {
    TempDir dir;
    const std::string setId(16, 'S'), fileId(16, 'F');
    const std::string body = [&] {
        // A main packet announcing a block size of 2^40 with one file; the description body is
        // padded with 32 MD5 bytes and a 4-byte name, and the checksum body holds one 20-byte
        // block entry.
        std::string main = le(std::uint64_t{1} << 40, 8) + le(1, 4) + fileId;
        return packet(setId, Par2Type::Main, main) +
               packet(setId, Par2Type::FileDesc, fileId + std::string(32, 'm') + le(10, 8) + "name") +
               packet(setId, Par2Type::Ifsc, fileId + std::string(20, 'b'));
    }();
    test::writeFile(dir / "huge.par2", body);
    test::writeFile(dir / "data", "0123456789");
    TPar2 set;
    // Reading accepts the size; the limit is applied only when scanning.
    ASSERT_TRUE(set.ReadPar2File((dir / "huge.par2").string()));
    EXPECT_THROW(set.ScanDataFile((dir / "data").string()), std::runtime_error);
    // With a block size of 0 the scan returns 0 instead of throwing.
    set.blockSize = 0;
    EXPECT_EQ(set.ScanDataFile((dir / "data").string()), 0);
}
