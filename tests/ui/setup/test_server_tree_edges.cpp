// The server tree of the setup dialog at its edges: "Move up", "Move down" and
// "Delete server" clicked on every node (first and last main server, first and
// last backup, a lone backup), each checked against the list it must leave.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "support_ui.h"
#include "ui/setup/ServerTreeEditor.h"

using namespace vexlo;

namespace {

using Names = std::vector<std::vector<std::string>>;  // one list per group: main server, then backups

const Names kServers = {{"m1", "b1a", "b1b", "b1c"}, {"m2"}, {"m3", "b3a"}};

TMultiservers serversOf(const Names& names) {
    TMultiservers out;
    for (const auto& group : names) {
        Tserversarray g;
        for (const auto& n : group) {
            Tservers s;
            s.ServerName = n;
            s.ServerAddress = n + ".example";
            s.ServerPort = "119";
            s.NumberOfConnections = "2";
            g.push_back(s);
        }
        out.push_back(g);
    }
    return out;
}

Names namesOf(const TMultiservers& servers) {
    Names out;
    for (const auto& g : servers) {
        out.emplace_back();
        for (const auto& s : g) {
            out.back().push_back(s.ServerName);
            EXPECT_EQ(s.ServerAddress, s.ServerName + ".example") << "the node's values moved away from it";
        }
    }
    return out;
}

struct Node {
    std::size_t group, index;  // index 0: the main server
};

std::vector<Node> everyNode(const Names& names) {
    std::vector<Node> out;
    for (std::size_t g = 0; g < names.size(); ++g)
        for (std::size_t i = 0; i < names[g].size(); ++i) out.push_back({g, i});
    return out;
}

// The list a move of one node must leave: a main server swaps with its
// neighbour group, a backup with its neighbour backup; nothing past an end.
Names moved(Names n, Node at, int step) {
    if (at.index == 0) {
        const long to = static_cast<long>(at.group) + step;
        if (to >= 0 && to < static_cast<long>(n.size())) std::swap(n[at.group], n[static_cast<std::size_t>(to)]);
    } else {
        auto& g = n[at.group];
        const long to = static_cast<long>(at.index) + step;
        if (to >= 1 && to < static_cast<long>(g.size())) std::swap(g[at.index], g[static_cast<std::size_t>(to)]);
    }
    return n;
}

Names deleted(Names n, Node at) {
    if (at.index == 0) n.erase(n.begin() + static_cast<long>(at.group));
    else n[at.group].erase(n[at.group].begin() + static_cast<long>(at.index));
    return n;
}

struct ServerTreeEdges : ::testing::Test {
    QApplication& app = test::uiApp();
    ServerTreeEditor editor;

    void SetUp() override {
        editor.resize(800, 600);
        editor.show();
    }
    QTreeWidgetItem* item(Node at) {
        QTreeWidgetItem* root = editor.tree()->topLevelItem(static_cast<int>(at.group));
        return at.index == 0 ? root : root->child(static_cast<int>(at.index - 1));
    }
    void clickNode(Node at) {
        editor.tree()->expandAll();
        QTreeWidgetItem* it = item(at);
        editor.tree()->scrollToItem(it);
        const QRect r = editor.tree()->visualItemRect(it);
        ASSERT_TRUE(r.isValid());
        // Right of the check box, on the text.
        QTest::mouseClick(editor.tree()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(r.right() - 4, r.center().y()));
        ASSERT_EQ(editor.tree()->selectedItems(), QList<QTreeWidgetItem*>{it});
    }
    void click(const char* button) {
        auto* b = editor.findChild<QPushButton*>(button);
        ASSERT_NE(b, nullptr) << button;
        ASSERT_TRUE(b->isEnabled()) << button;
        QTest::mouseClick(b, Qt::LeftButton);
    }
};

TEST_F(ServerTreeEdges, MoveUpAndDownOnEveryNodeTwice) {
    for (const Node& at : everyNode(kServers)) {
        for (int step : {-1, 1}) {
            SCOPED_TRACE("group " + std::to_string(at.group) + " node " + std::to_string(at.index) + " step " +
                         std::to_string(step));
            editor.setServers(serversOf(kServers));
            clickNode(at);
            const std::string name = kServers[at.group][at.index];
            click(step < 0 ? "servermoveup" : "servermovedown");
            Names want = moved(kServers, at, step);
            EXPECT_EQ(namesOf(editor.servers()), want);
            // The moved node stays selected; a second click moves it on (or not past the end).
            ASSERT_EQ(editor.tree()->selectedItems().size(), 1);
            ASSERT_EQ(editor.tree()->selectedItems().front()->text(0).toStdString(), name);
            Node now = at;
            for (std::size_t g = 0; g < want.size(); ++g)
                for (std::size_t i = 0; i < want[g].size(); ++i)
                    if (want[g][i] == name) now = {g, i};
            click(step < 0 ? "servermoveup" : "servermovedown");
            EXPECT_EQ(namesOf(editor.servers()), moved(want, now, step));
        }
    }
}

TEST_F(ServerTreeEdges, DeleteEveryNodeAlone) {
    for (const Node& at : everyNode(kServers)) {
        SCOPED_TRACE("group " + std::to_string(at.group) + " node " + std::to_string(at.index));
        editor.setServers(serversOf(kServers));
        clickNode(at);
        click("serverdelete");
        EXPECT_EQ(namesOf(editor.servers()), deleted(kServers, at));
    }
    // Down to nothing, always the last row.
    editor.setServers(serversOf(kServers));
    for (Names left = kServers; !left.empty();) {
        const Node last{left.size() - 1, left.back().size() - 1};
        clickNode(last);
        click("serverdelete");
        left = deleted(left, last);
        EXPECT_EQ(namesOf(editor.servers()), left);
    }
    EXPECT_EQ(editor.tree()->topLevelItemCount(), 0);
}

}  // namespace
