/*
 * Builds the queue request for a name: the name passes through the queue naming with the options
 * and is then cleaned, while both folders come from the queue name before cleaning.
 */
#include "search/sites/SiteAddRequest.h"

#include "config/Options.h"
#include "queue/NzbNaming.h"
#include "queue/QueueText.h"

namespace vexlo {

SiteAddRequest defaultSiteAddRequest(std::string_view name, const TOptions& options, bool paused) {
    SiteAddRequest a;
    const std::string queueName = Newzbinunderscore(name, options);
    a.name = CleanFileName(queueName);
    const CollectionFolders f = collectionFolders(queueName, options);
    a.downloadFolder = f.download;
    a.unrarFolder = f.unrar;
    a.paused = paused;
    return a;
}

}  // namespace vexlo
