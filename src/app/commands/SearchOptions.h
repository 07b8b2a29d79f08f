#pragma once
// The options of one `--search` command, declared once with what each sets and
// walked in one loop; the words that are no option form the search text.
#include <functional>
#include <string>
#include <vector>

namespace vexlo {

class SearchOptions {
public:
    // An option without a value.
    SearchOptions& flag(const char* name, bool& out);
    // An option whose value is kept as it stands.
    SearchOptions& text(const char* name, std::string& out);
    // An option whose value `read` takes; it returns an error text, empty when the value is good.
    SearchOptions& value(const char* name, std::function<std::string(const std::string&)> read);
    // A whole number from low to high; `error` replaces the default complaint.
    SearchOptions& number(const char* name, int& out, int low, int high, std::string error = {});
    // Row numbers from 1, separated by commas ("1,3,4").
    SearchOptions& rows(const char* name, std::vector<int>& out);

    struct Walk {
        std::string error;               // the first complaint, empty when every option was good
        std::vector<std::string> words;  // arguments that are no option, in order
    };
    Walk walk(const std::vector<std::string>& args) const;

private:
    struct Option {
        std::string name;
        bool takesValue = false;
        std::function<std::string(const std::string&)> read;
    };
    std::vector<Option> options_;
};

// Reads "1,3,4" into row numbers from 1; false when a part is no such number.
bool parseRowNumbers(const std::string& text, std::vector<int>& out);

}  // namespace vexlo
