/*
 * Picks the RAR4 or RAR5 stream from the first volume's signature and provides the machinery both
 * share. next() calls the subclass's readBlock() until some bytes are emitted, the stream finishes
 * or an error is recorded. startData() and copyData() pass entry data through in chunks,
 * decrypting it and cutting off what lies past the kept length. volumeEnded() moves to the next
 * volume through the request callback. Any failure below next() is thrown as Failure by fail() and
 * caught in next(), which stores it in error()/errorMessage(), and every later call then returns
 * empty; subclasses queue per-entry facts with pushEntry() for popEntry().
 */
#include "codec/rar/RarPlainStream.h"

#include <cstring>

#include "codec/rar/Rar4PlainStream.h"
#include "codec/rar/Rar5PlainStream.h"
#include "codec/rar/RarArchive.h"

namespace vexlo {

namespace {
// Upper bound on one data piece: an entry larger than 1 MiB comes out of next() over several
// calls.
constexpr std::size_t DataChunk = 1 << 20;
}

std::unique_ptr<RarPlainStream> RarPlainStream::open(const std::filesystem::path& first, std::string password,
                                                     bool decryptData, VolumeRequest request, int& code,
                                                     std::string& message) {
    // The probe only reads the signature; the stream then opens the first volume again in its own
    // set, so its reading starts at offset 0.
    RarVolumeSet probe;
    if (!probe.open(first)) {
        code = ERAR_EOPEN;
        message = "Cannot open " + first.string();
        return nullptr;
    }
    unsigned char sig[8] = {};
    long long got = probe.read(sig, sizeof sig);
    std::unique_ptr<RarPlainStream> s;
    // The seven-byte signature selects the RAR4 stream and the eight-byte one the RAR5 stream; a
    // file shorter than seven bytes or with any other start is no RAR archive.
    if (got >= 7 && std::memcmp(sig, "Rar!\x1a\x07\x00", 7) == 0)
        s.reset(new Rar4PlainStream(std::move(password), decryptData, std::move(request)));
    else if (got == 8 && std::memcmp(sig, "Rar!\x1a\x07\x01\x00", 8) == 0)
        s.reset(new Rar5PlainStream(std::move(password), decryptData, std::move(request)));
    if (!s) {
        code = ERAR_BAD_ARCHIVE;
        message = first.string() + " is not a RAR archive";
        return nullptr;
    }
    if (!s->volumes_.open(first)) {
        code = ERAR_EOPEN;
        message = "Cannot open " + first.string();
        return nullptr;
    }
    // Gives the subclass its per-volume start for the first volume, as volumeEnded() does for each
    // later one.
    s->volumeStarted();
    return s;
}

RarPlainStream::RarPlainStream(std::string password, bool decryptData, VolumeRequest request)
    : password_(std::move(password)), decryptData_(decryptData), request_(std::move(request)) {}

// Unwinds to the catch in next(), which records the code and message.
void RarPlainStream::fail(int code, std::string message) { throw Failure{code, std::move(message)}; }

std::string_view RarPlainStream::next() {
    out_.clear();
    try {
        // A block may emit nothing, so the loop goes on until bytes appear; once error_ is set no
        // further reading happens.
        while (out_.empty() && !finished_ && error_ == 0) {
            if (dataLeft_ > 0)
                copyData();
            else
                readBlock();
        }
    } catch (const Failure& f) {
        // The piece built so far is dropped, so a failing call hands out nothing.
        error_ = f.code;
        errorMessage_ = f.message;
        out_.clear();
    } catch (const std::exception& e) {
        // Any other exception, such as an allocation failure, becomes ERAR_UNKNOWN with its text.
        error_ = ERAR_UNKNOWN;
        errorMessage_ = e.what();
        out_.clear();
    }
    return out_;
}

bool RarPlainStream::popEntry(RarEntryInfo& out) {
    if (entries_.empty()) return false;
    out = entries_.front();
    entries_.pop_front();
    return true;
}

// The reference stays valid while the subclass fills it in, since a deque's push_back and
// pop_front leave references to the other elements intact.
RarEntryInfo& RarPlainStream::pushEntry() {
    entries_.emplace_back();
    return entries_.back();
}

// Example with n = 7: nothing read and cleanEndOk gives false, three bytes read gives
// ERAR_BAD_ARCHIVE, a read error gives ERAR_EREAD; without cleanEndOk an empty read is also a
// truncated archive.
bool RarPlainStream::readExact(void* dst, std::size_t n, bool cleanEndOk) {
    long long got = volumes_.read(dst, n);
    if (got < 0) fail(ERAR_EREAD, "Read error in " + volumes_.current().string());
    if (got == 0 && cleanEndOk) return false;
    if (static_cast<std::size_t>(got) < n)
        fail(ERAR_BAD_ARCHIVE, "Unexpected end of archive " + volumes_.current().string());
    return true;
}

void RarPlainStream::startData(std::uint64_t size, std::unique_ptr<AesCbcDecryptor> cipher, std::uint64_t keep,
                               bool carry, bool tee) {
    // AES-CBC decrypts whole 16-byte blocks, and this check also keeps every chunk of copyData() a
    // multiple of 16, as DataChunk is.
    if (cipher && size % 16 != 0) fail(ERAR_BAD_DATA, "Encrypted data of odd size in " + volumes_.current().string());
    dataLeft_ = size;
    keepLeft_ = keep;
    cipher_ = std::move(cipher);
    carry_ = carry;
    tee_ = tee;
    // Empty data ends at once, so a carried cipher is still handed on although copyData() never
    // runs.
    if (size == 0) endData();
}

void RarPlainStream::endData() {
    // With carry the cipher chain waits in carried_ for takeCarriedCipher(); otherwise it is
    // dropped.
    if (carry_) carried_ = std::move(cipher_);
    cipher_.reset();
    carry_ = false;
}

void RarPlainStream::copyData() {
    // Straight into the output piece: next() only gets here with it empty.
    std::size_t n = static_cast<std::size_t>(dataLeft_ < DataChunk ? dataLeft_ : DataChunk);
    out_.resize(n);
    readExact(out_.data(), n);
    dataLeft_ -= n;
    // Worked example: size 32, keep 20 reads and decrypts all 32 bytes but passes on 20; a later
    // chunk lying wholly past keep passes 0 bytes, leaving out_ empty so next() loops on.
    if (cipher_) cipher_->decrypt(reinterpret_cast<unsigned char*>(out_.data()), n);
    std::size_t pass = static_cast<std::size_t>(keepLeft_ < n ? keepLeft_ : n);
    keepLeft_ -= pass;
    out_.resize(pass);
    if (tee_ && pass > 0) teeData(out_);
    if (dataLeft_ == 0) endData();
}

void RarPlainStream::volumeEnded(bool more, bool newNumbering) {
    if (!more) {
        finished_ = true;
        return;
    }
    // The callback is asked once; a missing callback, a false answer or a failed open all record
    // the volume and end with ERAR_EOPEN.
    std::filesystem::path nextName = RarVolumeSet::nextVolumeName(volumes_.current(), newNumbering);
    if (!request_ || !request_(nextName) || !volumes_.open(nextName)) {
        missingVolume_ = nextName;
        fail(ERAR_EOPEN, "Error, file missing " + nextName.string());
    }
    volumeStarted();
}

}  // namespace vexlo
