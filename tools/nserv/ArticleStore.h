#pragma once
// The served articles: every regular file of a folder, split into parts.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace vexlo::nserv {

struct ServedFile {
    std::string name;
    std::string path;
    std::int64_t size = 0;
    std::uint32_t crc32 = 0;
    std::int64_t mtime = 0;  // Unix seconds
    int parts = 0;
    int fd = -1;
};

struct Article {
    int file = 0;           // index into files()
    int part = 1;           // 1-based
    std::int64_t offset = 0;
    std::int64_t length = 0;
    std::int64_t number = 0;  // article number in the group, 1-based
    std::string messageId;    // without brackets
};

class ArticleStore {
public:
    ~ArticleStore();
    // Reads the folder (files sorted by name); false with a reason when it cannot.
    bool load(const std::string& dir, std::int64_t articleSize, const std::string& domain, std::string& error);

    const std::vector<ServedFile>& files() const { return files_; }
    const std::vector<Article>& articles() const { return articles_; }
    // Index of the article with that message-id (no brackets), or -1.
    int find(const std::string& messageId) const;
    // Reads the raw bytes of an article; false on a read error.
    bool readData(const Article& a, std::string& out) const;

private:
    std::vector<ServedFile> files_;
    std::vector<Article> articles_;
    std::unordered_map<std::string, int> byId_;
};

}  // namespace vexlo::nserv
