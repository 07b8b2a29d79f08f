#pragma once
// The setup dialog's "Tabs" page: one row per main tab (visibility, the tab's
// current caption, and for the search tabs the history and drop-down lengths),
// then the tab image options. Its boxes are bound through the dialog's binder.
#include <QStringList>
#include <QWidget>

namespace vexlo {

class SetupBinder;

class SetupTabsPage : public QWidget {
    Q_OBJECT
public:
    // captions: the main tabs' current captions in MainTab order.
    SetupTabsPage(SetupBinder& binder, const QStringList& captions, QWidget* parent = nullptr);
};

}  // namespace vexlo
