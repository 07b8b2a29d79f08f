/*
 * Implements an AVL tree template whose add, remove and find walk down from root_, rebalancing
 * each node on the way back up through balance and the two rotations. TUIntKeyAVLtree and
 * TStringKeyAVLtree only fix the key type and the comparison. Nodes are allocated with new and
 * freed by remove, clear or the destructor, so a pointer returned by add or find stays usable
 * until its key is removed or the tree is cleared. count_ changes only when a node is really added
 * or removed.
 */
#pragma once
// Height-balanced binary search trees keyed by unsigned 32-bit numbers or by
// text (compared without regard to case). Each node carries its key and a
// payload; the tree owns its nodes.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "base/Strings.h"

namespace vexlo {

// Thrown by create when the key is already in the tree.
class EAVLtreeException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "Attempt to insert duplicate key $0000002A into TUIntKeyAVLtree"
std::string avlDuplicateKeyMessage(std::uint32_t key, std::string_view className);
// "Attempt to insert duplicate key 'abc' into TStringKeyAVLtree"
std::string avlDuplicateKeyMessage(std::string_view key, std::string_view className);

struct AVLUIntCompare {
    // Returns -1, 0 or 1 by comparison instead of subtracting, which would wrap for unsigned
    // values.
    int operator()(std::uint32_t a, std::uint32_t b) const { return a < b ? -1 : (a > b ? 1 : 0); }
};

struct AVLStringNoCaseCompare {
    int operator()(std::string_view a, std::string_view b) const { return compareNoCase(a, b); }
};

// The tree. Key is stored in each node; Compare returns <0, 0, >0.
template <typename Key, typename Payload, typename Compare>
class TAVLtree {
public:
    struct Node {
        Key key;
        Payload payload{};
        Node* left = nullptr;
        Node* right = nullptr;
        // Height of the subtree rooted here, counting this node, so a leaf has 1.
        std::int8_t height = 1;
        explicit Node(Key k) : key(std::move(k)) {}
    };

    explicit TAVLtree(std::string className) : className_(std::move(className)) {}
    virtual ~TAVLtree() { clear(); }
    // Copying is deleted because the tree owns raw node pointers and a copy would free them twice.
    TAVLtree(const TAVLtree&) = delete;
    TAVLtree& operator=(const TAVLtree&) = delete;

    // Adds a node for key; nullptr when the key is already present.
    template <typename K>
    Node* add(K&& key) {
        Node* created = nullptr;
        // created stays null when insert meets an equal key, so count_ grows only for new nodes.
        root_ = insert(root_, std::forward<K>(key), created);
        if (created) ++count_;
        return created;
    }
    // Adds a node for key; raises EAVLtreeException when the key is present.
    template <typename K>
    Node* create(K&& key) {
        // key is passed as an lvalue, not forwarded, so it is still intact for the error message
        // if add finds a duplicate.
        Node* n = add(key);
        if (!n) throw EAVLtreeException(avlDuplicateKeyMessage(key, className_));
        return n;
    }
    template <typename K>
    Node* find(const K& key) const {
        Node* n = root_;
        // K may differ from Key when Compare accepts both, e.g. a std::string_view looked up
        // against std::string keys.
        Compare cmp;
        while (n) {
            const int c = cmp(key, n->key);
            if (c == 0) return n;
            n = c < 0 ? n->left : n->right;
        }
        return nullptr;
    }
    // Removes and frees the node of key; false when absent.
    template <typename K>
    bool remove(const K& key) {
        bool removed = false;
        root_ = erase(root_, key, removed);
        if (removed) --count_;
        return removed;
    }
    // In-order walk; the callback returns false to stop. Returns false when stopped.
    bool walk(const std::function<bool(Node&)>& fn) const { return walkFrom(root_, fn); }
    // Frees every node.
    void clear() {
        freeAll(root_);
        root_ = nullptr;
        count_ = 0;
    }
    std::size_t count() const { return count_; }
    bool empty() const { return count_ == 0; }
    // Height of the tree (0 when empty).
    int height() const { return h(root_); }
    const std::string& className() const { return className_; }

private:
    static int h(const Node* n) { return n ? n->height : 0; }
    // Recomputes the height from the children's heights, which must already be current.
    static void fix(Node* n) { n->height = static_cast<std::int8_t>(1 + std::max(h(n->left), h(n->right))); }
    static Node* rotRight(Node* n) {
        Node* l = n->left;
        n->left = l->right;
        l->right = n;
        fix(n);
        fix(l);
        return l;
    }
    static Node* rotLeft(Node* n) {
        Node* r = n->right;
        n->right = r->left;
        r->left = n;
        fix(n);
        fix(r);
        return r;
    }
    static Node* balance(Node* n) {
        fix(n);
        const int b = h(n->left) - h(n->right);
        if (b > 1) {
            // Left-right case: when the left child leans right, rotating it left first lets the
            // single right rotation restore balance; e.g. left-left height 0 and left-right height
            // 1 trigger it.
            if (h(n->left->left) < h(n->left->right)) n->left = rotLeft(n->left);
            return rotRight(n);
        }
        if (b < -1) {
            if (h(n->right->right) < h(n->right->left)) n->right = rotRight(n->right);
            return rotLeft(n);
        }
        return n;
    }
    template <typename K>
    Node* insert(Node* n, K&& key, Node*& created) {
        if (!n) {
            // Key(...) converts the argument into the stored type, e.g. a string_view into
            // std::string.
            created = new Node(Key(std::forward<K>(key)));
            return created;
        }
        const int c = Compare()(key, n->key);
        // On a duplicate the existing node is returned unchanged and created stays null.
        if (c == 0) return n;
        if (c < 0)
            n->left = insert(n->left, std::forward<K>(key), created);
        else
            n->right = insert(n->right, std::forward<K>(key), created);
        // Only the path to a newly created node can have changed height, so a duplicate insert
        // skips rebalancing.
        return created ? balance(n) : n;
    }
    // Unlinks the smallest node of subtree n, returning the rebalanced rest of the subtree and
    // handing the node back through min.
    static Node* detachMin(Node* n, Node*& min) {
        if (!n->left) {
            min = n;
            return n->right;
        }
        n->left = detachMin(n->left, min);
        return balance(n);
    }
    template <typename K>
    Node* erase(Node* n, const K& key, bool& removed) {
        if (!n) return nullptr;
        const int c = Compare()(key, n->key);
        if (c < 0) {
            n->left = erase(n->left, key, removed);
        } else if (c > 0) {
            n->right = erase(n->right, key, removed);
        } else {
            removed = true;
            Node* l = n->left;
            Node* r = n->right;
            delete n;
            // With no right subtree, the left subtree takes the deleted node's place directly.
            if (!r) return l;
            Node* min = nullptr;
            // Otherwise the in-order successor, the smallest node on the right, takes the deleted
            // node's place and its two children.
            Node* rest = detachMin(r, min);
            min->right = rest;
            min->left = l;
            return balance(min);
        }
        // Heights along the path can only have changed when something was removed.
        return removed ? balance(n) : n;
    }
    static bool walkFrom(Node* n, const std::function<bool(Node&)>& fn) {
        if (!n) return true;
        if (!walkFrom(n->left, fn)) return false;
        if (!fn(*n)) return false;
        return walkFrom(n->right, fn);
    }
    static void freeAll(Node* n) {
        // Recurses into right subtrees but loops down the left, so a long left chain does not
        // deepen the call stack.
        while (n) {
            freeAll(n->right);
            Node* l = n->left;
            delete n;
            n = l;
        }
    }

    std::string className_;
    Node* root_ = nullptr;
    // Node count kept by add and remove, so count() and empty() need no walk.
    std::size_t count_ = 0;
};

template <typename Payload>
class TUIntKeyAVLtree : public TAVLtree<std::uint32_t, Payload, AVLUIntCompare> {
public:
    explicit TUIntKeyAVLtree(std::string className = "TUIntKeyAVLtree")
        : TAVLtree<std::uint32_t, Payload, AVLUIntCompare>(std::move(className)) {}
};

template <typename Payload>
class TStringKeyAVLtree : public TAVLtree<std::string, Payload, AVLStringNoCaseCompare> {
public:
    explicit TStringKeyAVLtree(std::string className = "TStringKeyAVLtree")
        : TAVLtree<std::string, Payload, AVLStringNoCaseCompare>(std::move(className)) {}
};

}  // namespace vexlo
