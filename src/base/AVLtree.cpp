/*
 * Builds the EAVLtreeException text for a duplicate key, printing a numeric key as eight hex
 * digits after "$" and a text key in quotes.
 */
#include "base/AVLtree.h"

namespace vexlo {

std::string avlDuplicateKeyMessage(std::uint32_t key, std::string_view className) {
    return "Attempt to insert duplicate key $" + hex8(key) + " into " + std::string(className);
}

std::string avlDuplicateKeyMessage(std::string_view key, std::string_view className) {
    return "Attempt to insert duplicate key '" + std::string(key) + "' into " + std::string(className);
}

}  // namespace vexlo
