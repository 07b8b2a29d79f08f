#pragma once
// What the PAR2 thread tells of a collection's post-processing: the stage it has
// reached, and its end with the reason when it failed.
#include <string>

namespace vexlo {

struct Par2CollectionEvent {
    enum Stage { Repairing, Extracting, Ended };
    Stage stage = Ended;
    std::string key;             // the collection's Id
    std::string collectionName;
    // Ended: empty when every set of the collection is whole and every archive extracted.
    std::string failure;
    bool hadSet = false;  // Ended: a PAR2 set covered the collection
    std::string folder;   // Ended: where its files are (the extraction folder when one was used)
};

}  // namespace vexlo
