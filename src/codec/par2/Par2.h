#pragma once
// One PAR2 recovery set: its packets, the protected files with the MD5 and
// CRC-32 of every block, the blocks seen intact, the recovery blocks at hand,
// and the bookkeeping of the PAR2 thread. It counts; it never repairs.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "codec/par2/IntegerList.h"
#include "codec/par2/Par2PacketReader.h"

namespace vexlo {

class AtomicFileWriter;
class BinaryReader;
class ChunkCrcs;

using Md5Digest = std::array<std::uint8_t, 16>;

// One protected file.
struct Tfileinfo {
    Par2Id fileId{};
    Md5Digest fileMd5{};
    Md5Digest md5_16k{};
    std::int64_t length = 0;
    std::string name;
    int viewRow = -1;  // runtime only
    std::vector<Md5Digest> blockMd5;
    std::vector<std::uint32_t> blockCrc;
    std::vector<std::uint8_t> blockFound;
    bool changed = false;
    std::int32_t foundCount = 0;
    std::int32_t blockCount = 0;
    // Runtime only: which packets have been met for this entry.
    bool described = false;
    bool checksummed = false;
};
using TFilenfo = std::vector<Tfileinfo>;

// One volume file holding recovery blocks.
struct Trecblckinfo {
    std::string name;
    std::int64_t size = 0;
    std::uint8_t flag = 0;
    std::int32_t blocks = 0;     // recovery blocks counted in this file
    std::int32_t announced = 0;  // blocks its name announces
    int viewRow = -1;            // runtime only
};
using TRecblcknfo = std::vector<Trecblckinfo>;

enum Par2SetStatus { SetNotEnough = 0, SetRepairable = 1, SetComplete = 2, SetRepairing = 3, SetRepairFailed = 4 };
enum UnrarState { UnrarNone = 0, UnrarPending = 1, UnrarRunning = 2, UnrarDone = 3, UnrarFailed = 4 };

class TPar2 {
public:
    // Largest block size a scan accepts (its buffer holds two blocks).
    static constexpr std::int64_t kMaxScanBlockSize = std::int64_t{256} << 20;

    TPar2();

    // Reads every packet of a .par2 file into this (new) set. Throws when the file cannot be opened.
    bool ReadPar2File(const std::string& path);
    // True when the file added a recovery block the set did not have. Throws when it cannot be opened.
    bool ReadRecoveryFile(const std::string& path);
    // Blocks newly found because a file of the set has exactly this whole-file MD5.
    int MatchFileMD5(const Md5Digest& md5);
    // Blocks newly found because a file of the set has the size of the file at path and
    // every block CRC-32 of it, as taken while the file was decoded. A block edge inside
    // a 4 KiB chunk is read from the file; a CRC that cannot be had gives 0, as does no match.
    int MatchFileCrcs(const ChunkCrcs& crcs, const std::string& path);
    // Blocks newly found by a sliding-window scan of the file. Throws when it cannot be opened.
    int ScanDataFile(const std::string& path);
    // Forgets found blocks and recovery data.
    void ResetFound();
    // 2 complete, 1 repairable, 0 not enough blocks.
    int ClassifySet() const;

    void WriteToCache(AtomicFileWriter& w) const;
    // Throws BinaryFormatError on a short or inconsistent record.
    void ReadFromCache(BinaryReader& r, int version);

    // A flag that ends a running scan early (the blocks found so far stay counted).
    void setCancelFlag(const std::atomic<bool>* cancel) { cancel_ = cancel; }

    // Set ID as 32 lower-case hex digits.
    std::string setIdHex() const;

    // Bytes of data files read by the scans and CRC matches of every set so far.
    static std::int64_t DataBytesRead();

    // Packets and counts.
    bool packetsOk = false;
    Par2Id setId{};
    std::string creator;
    std::string collectionName;
    std::int64_t blockSize = 0;
    bool hintValid = false;
    std::string collectionKey;
    std::int32_t hintFile = 0;
    std::int32_t hintBlock = 0;
    std::int32_t unrarState = UnrarNone;
    std::string password;
    std::string unrarFolder;
    std::int32_t archiveDeletion = 0;  // runtime only: the collection's choice, 0 follow the option, 1 always, 2 never
    bool mainSeen = false;
    std::int32_t describedFiles = 0;
    std::int32_t checksummedFiles = 0;
    std::uint8_t reserved = 0;
    bool creatorSeen = false;
    std::int32_t blocksFound = 0;
    std::int32_t recoveryBlocks = 0;
    std::int32_t blocksTotal = 0;
    std::uint32_t windowMask = 0;
    std::string displayName;
    std::string par2FileName;
    std::string folder;  // with a trailing "/"
    std::vector<std::uint32_t> recoveryExponents;
    TFilenfo files;
    TRecblcknfo recoveryFiles;

private:
    int findOrAddFile(const Par2Id& id);
    bool addRecoveryBlock(const Par2Packet& p, const std::string& path, std::int64_t fileSize, int& entry);
    void markFound(int file, int block, int& counter);
    int markFileFound(std::size_t file);
    void buildTables();
    bool confirm(int file, int block, std::uint32_t crc, const std::uint8_t* window) const;

    bool tablesReady_ = false;
    std::array<std::uint32_t, 256> windowTable_{};
    std::array<std::uint32_t, 256> crcTable_{};
    TIntegerList crcIndex_;
    std::unordered_set<std::uint32_t> exponentSet_;  // mirrors recoveryExponents
    const std::atomic<bool>* cancel_ = nullptr;
};

}  // namespace vexlo
