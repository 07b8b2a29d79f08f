/*
 * Builds the regular-expression patterns for the grouping passes and numbers the groups. Every
 * match of one pattern is removed from each subject, and subjects whose remaining texts are equal
 * share a number. The first mode adds one pattern, with the sample alternatives if asked for, and
 * the second mode adds two more; all of them start with the same common part.
 */
#include "search/nlss/NlssGrouping.h"

#include <QRegularExpression>
#include <QString>
#include <unordered_map>

namespace vexlo {

namespace {
constexpr const char* kCommon = R"((\d+\x20*(/|of|-)\x20*\d+)|(\d+$)|(\d+\.?\d*\s?(k|m)?b(ytes)?))";
constexpr const char* kSamples = R"(|((\.|-|\x7e)sample)|(sample(\.|-)))";
constexpr const char* kFirstTail = R"(|(\.part\d+)|(\.vol\d+[\x2b\x2d]\d+)|(\.par2)|((\.|_)\d+)|(\.\w{3})|(\.ts))";
constexpr const char* kSecond =
    R"(|(\x22(\x3d|\x26|\x5b|\x5d|\x7e|\x2c|\x21|\x27|\w|\.|\x2b|\x2d|\x20|\x28|\x29)+\.\w{2,4}\x22))";
constexpr const char* kThird =
    R"(|((\x20|\x22)(\x3d|\x26|\x5b|\x5d|\x7e|\x2c|\x27|\x21|\x28|\x29|\w|\.|\x2b|\x2d)+\.\w{2,4}(\x20|\x22|$)))";
}  // namespace

std::vector<std::string> nlssGroupingPatterns(const NlssGroupingModes& modes) {
    std::vector<std::string> out;
    // The optional sample alternatives go between the common part and the first-mode tail.
    if (modes.mode1) out.push_back(std::string(kCommon) + (modes.samples ? kSamples : "") + kFirstTail);
    if (modes.mode2) {
        out.push_back(std::string(kCommon) + kSecond);
        out.push_back(std::string(kCommon) + kThird);
    }
    return out;
}

std::vector<std::size_t> nlssGroupSubjects(const std::vector<std::string>& subjects, std::string_view pattern) {
    const QRegularExpression re(QString::fromUtf8(pattern.data(), static_cast<qsizetype>(pattern.size())));
    std::unordered_map<std::string, std::size_t> groups;
    std::vector<std::size_t> out;
    out.reserve(subjects.size());
    for (const auto& s : subjects) {
        QString reduced = QString::fromStdString(s);
        // remove drops every match in the subject, not only the first one.
        reduced.remove(re);
        // The index argument is the map size before insertion, so new texts get 0, 1, 2 and so on,
        // while a text already present keeps its index. Reduced texts "X", "Y", "X" give 0, 1, 0.
        const auto [it, fresh] = groups.emplace(reduced.toStdString(), groups.size());
        out.push_back(it->second);
    }
    return out;
}

}  // namespace vexlo
