#pragma once
// The keyword lines of a yEnc article (=ybegin, =ypart, =yend): their values and
// the scan state they change, shared by the article and the NNTP-reply decoders.
#include <string_view>

#include "codec/Yencres.h"

namespace vexlo {

struct YencScanState {
    bool escape = false;
    bool begun = false;
    bool decodeAll = false;  // the second pass
    bool done = false;
    bool decoding() const { return begun || decodeAll; }
};

// One keyword line, from its 'y' up to (without) its CR or LF.
void yencKeywordLine(std::string_view line, YencScanState& st, Yencres& res);

}  // namespace vexlo
