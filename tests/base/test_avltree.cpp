/*
 * Checks the AVL tree containers against a std::set and fixed expectations. Random adds and
 * removes must agree with the set on success, count, key order and lookups. Unsigned keys must
 * sort as unsigned, and string keys must compare ignoring case. A duplicate create must throw with
 * a formatted message, walk must stop when the callback returns false, and sorted insertion must
 * keep the height bounded. The inOrder helper collects node pointers through walk with a callback
 * that always continues.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "base/AVLtree.h"

using namespace vexlo;

namespace {

// The tests rely on walk visiting nodes in ascending key order, so the returned vector is sorted
// by key.
template <typename Tree>
std::vector<typename Tree::Node*> inOrder(const Tree& t) {
    std::vector<typename Tree::Node*> out;
    t.walk([&](typename Tree::Node& n) {
        out.push_back(&n);
        return true;
    });
    return out;
}

}  // namespace

TEST(AVLtree, RandomAddRemoveMatchesReferenceSet) {
    TUIntKeyAVLtree<int> tree;
    std::set<std::uint32_t> ref;
    // A fixed seed makes the 20000 operations repeat exactly on every run.
    std::mt19937 rng(7);
    for (int i = 0; i < 20000; ++i) {
        // Keys fall in 0..4999, so many adds hit existing keys and many removes hit present ones;
        // about one operation in three is a remove.
        const std::uint32_t k = rng() % 5000;
        if (rng() % 3 == 0) {
            // remove must report true only when the key was present, which is when std::set::erase
            // returns 1.
            EXPECT_EQ(tree.remove(k), ref.erase(k) == 1);
        } else {
            auto* n = tree.add(k);
            // add returns nullptr for a key already in the tree, matching insert's second being
            // false.
            EXPECT_EQ(n != nullptr, ref.insert(k).second);
        }
    }
    ASSERT_EQ(tree.count(), ref.size());
    // With at most 5000 nodes the AVL bound is about 1.45 * log2(5002), roughly 17.8, so 18 is the
    // limit.
    EXPECT_LE(tree.height(), 18);
    auto nodes = inOrder(tree);
    ASSERT_EQ(nodes.size(), ref.size());
    auto it = ref.begin();
    for (auto* n : nodes) EXPECT_EQ(n->key, *it++);
    for (std::uint32_t k : ref) EXPECT_NE(tree.find(k), nullptr);
}

TEST(AVLtree, UnsignedKeysCompareAsUnsigned) {
    TUIntKeyAVLtree<int> tree;
    // Compared as signed 32-bit values, 0xFFFFFFFF and 0x80000000 would be negative and sort
    // before 1.
    tree.add(0xFFFFFFFFu);
    tree.add(1u);
    tree.add(0x80000000u);
    auto nodes = inOrder(tree);
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0]->key, 1u);
    EXPECT_EQ(nodes[1]->key, 0x80000000u);
    EXPECT_EQ(nodes[2]->key, 0xFFFFFFFFu);
}

TEST(AVLtree, StringKeysIgnoreCase) {
    TStringKeyAVLtree<int> tree;
    ASSERT_NE(tree.add(std::string("ABCdef")), nullptr);
    EXPECT_EQ(tree.add(std::string("abcDEF")), nullptr);
    EXPECT_NE(tree.find(std::string_view("ABCDEF")), nullptr);
    EXPECT_TRUE(tree.remove(std::string_view("abcdef")));
    EXPECT_TRUE(tree.empty());
}

TEST(AVLtree, DuplicateCreateRaisesWithMessage) {
    TUIntKeyAVLtree<int> u("TDownlist");
    u.create(42u);
    try {
        u.create(42u);
        FAIL() << "no exception";
    } catch (const EAVLtreeException& e) {
        // 42 is printed as eight hex digits after '$', and the name given to the constructor names
        // the tree.
        EXPECT_STREQ(e.what(), "Attempt to insert duplicate key $0000002A into TDownlist");
    }
    TStringKeyAVLtree<int> s;
    s.create(std::string("abc"));
    try {
        s.create(std::string("ABC"));
        FAIL() << "no exception";
    } catch (const EAVLtreeException& e) {
        // Without a name, the message uses TStringKeyAVLtree and quotes the key as passed to the
        // failing call.
        EXPECT_STREQ(e.what(), "Attempt to insert duplicate key 'ABC' into TStringKeyAVLtree");
    }
    // The throwing create must not have added a second node.
    EXPECT_EQ(u.count(), 1u);
}

TEST(AVLtree, WalkStopsWhenAsked) {
    TUIntKeyAVLtree<int> tree;
    for (std::uint32_t k = 0; k < 100; ++k) tree.add(k);
    int seen = 0;
    // The callback returns false at key 9, so keys 0 through 9 are seen (10 calls) and walk
    // returns false.
    EXPECT_FALSE(tree.walk([&](auto& n) { return ++seen, n.key < 9; }));
    EXPECT_EQ(seen, 10);
}

TEST(AVLtree, StaysBalancedOnSortedInsertAndClear) {
    TUIntKeyAVLtree<int> tree;
    for (std::uint32_t k = 0; k < 100000; ++k) tree.add(k);
    // AVL bound: height < 1.45 log2(n + 2).
    EXPECT_LE(tree.height(), 25);
    EXPECT_NE(tree.find(99999u), nullptr);
    EXPECT_EQ(tree.count(), 100000u);
    // Removing every even key leaves the 50000 odd ones.
    for (std::uint32_t i = 0; i < 100000; i += 2) tree.remove(i);
    EXPECT_EQ(tree.count(), 50000u);
    EXPECT_EQ(tree.find(2u), nullptr);
    EXPECT_NE(tree.find(3u), nullptr);
    tree.clear();
    EXPECT_TRUE(tree.empty());
    EXPECT_EQ(tree.height(), 0);
}
