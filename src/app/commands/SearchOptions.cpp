/*
 * Builds a table of named options, each with a reader that stores into a variable of the caller
 * and returns an error text, and then walks the arguments once, passing each option's value to its
 * reader and keeping the other arguments as words. The builder methods return *this, so a command
 * chains its whole option list and ends with walk. The readers hold references to the caller's
 * variables, so those variables must outlive the walk.
 */
#include "app/commands/SearchOptions.h"

#include "base/Strings.h"

namespace vexlo {

SearchOptions& SearchOptions::flag(const char* name, bool& out) {
    // The reader ignores its argument and can only set out to true, so the caller's variable must
    // start out false.
    options_.push_back({name, false, [&out](const std::string&) {
                            out = true;
                            return std::string();
                        }});
    return *this;
}

SearchOptions& SearchOptions::text(const char* name, std::string& out) {
    return value(name, [&out](const std::string& v) {
        out = v;
        return std::string();
    });
}

SearchOptions& SearchOptions::value(const char* name, std::function<std::string(const std::string&)> read) {
    options_.push_back({name, true, std::move(read)});
    return *this;
}

SearchOptions& SearchOptions::number(const char* name, int& out, int low, int high, std::string error) {
    if (error.empty())
        error = std::string(name) + " needs a number from " + std::to_string(low) + " to " + std::to_string(high);
    return value(name, [&out, low, high, error](const std::string& v) {
        return parseInt(v, out) && out >= low && out <= high ? std::string() : error;
    });
}

SearchOptions& SearchOptions::rows(const char* name, std::vector<int>& out) {
    return value(name, [&out](const std::string& v) {
        return parseRowNumbers(v, out) ? std::string() : std::string("--add needs row numbers like 1,3,4");
    });
}

SearchOptions::Walk SearchOptions::walk(const std::vector<std::string>& args) const {
    Walk w;
    // The loop stops at the first error, so later arguments are neither read nor kept as words.
    for (std::size_t i = 0; i < args.size() && w.error.empty(); ++i) {
        const std::string& s = args[i];
        const Option* option = nullptr;
        // If a name is declared twice, the last declaration wins, because the scan keeps
        // overwriting option.
        for (const auto& o : options_)
            if (o.name == s) option = &o;
        if (!option) {
            // An unmatched argument that starts with "--" is an error; a lone "-" or any other
            // text becomes a search word.
            if (startsWith(s, "--")) w.error = "unknown option " + s;
            else w.words.push_back(s);
            continue;
        }
        if (option->takesValue && i + 1 >= args.size()) {
            w.error = "option " + s + " needs a value";
            continue;
        }
        // A value option takes the next argument whatever it looks like, so "--group --others"
        // sets the group to "--others".
        w.error = option->read(option->takesValue ? args[++i] : std::string());
    }
    return w;
}

// Appends to out without clearing it, and numbers pushed before a bad part stay in out; the result
// is true whenever out ends up non-empty, even if it already held numbers before the call.
bool parseRowNumbers(const std::string& text, std::vector<int>& out) {
    for (const auto& part : split(text, ',')) {
        int n = 0;
        if (!parseInt(trim(part), n) || n < 1) return false;
        out.push_back(n);
    }
    return !out.empty();
}

}  // namespace vexlo
