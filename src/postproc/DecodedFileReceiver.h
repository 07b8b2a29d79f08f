#pragma once
// Receives each decoded file that goes on to the PAR2 stage as a PAR2 job, and the
// collection check of a collection whose last file was not handed on (a job with
// no path). Called on the main thread.
#include "postproc/Par2Job.h"

namespace vexlo {

class DecodedFileReceiver {
public:
    virtual ~DecodedFileReceiver() = default;
    virtual void decodedFile(Par2Job job) = 0;
};

}  // namespace vexlo
