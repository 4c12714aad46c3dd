// The mail list of the main window: a report view over MailListModel with
// the row pictures, the set-up the profile's style numbers ask for, the
// column widths of a desktop window, and the selection a shown box takes.
#pragma once

#include <QTreeView>
#include <array>

#include "core/mail_list_rules.h"

namespace rorur {

class MailListView final : public QTreeView {
    Q_OBJECT
public:
    using Widths = std::array<int, 4>;

    explicit MailListView(QWidget* parent = nullptr);

    // Single or extended selection, the header, header clicks, grid lines and
    // tips for texts cut short (LvStyle, LvStyleEx).
    void ApplyStyle(const MailListStyle& style);
    const MailListStyle& Style() const { return style_; }

    // The column widths of the profile (LvColSize). Widths the user has set
    // are kept; the handheld's defaults, which nobody chose, give way to
    // widths made for the desktop: Date and Size as wide as their texts
    // need, From a share of the rest that follows the window. Subject always
    // takes the width the other columns leave.
    void SetStoredWidths(const Widths& stored);
    // A date as the list shows it, for the width of the Date column (which
    // follows it while nobody has set the widths).
    void SetDateSample(const QString& sample);
    // What goes back into LvColSize: the widths as they are once the user
    // dragged a column edge, or `stored` unchanged when the user changed none
    // (the desktop widths then follow the window and the font again).
    Widths WidthsToStore(const Widths& stored) const;

    // Selects `shown.select` alone, with the list first scrolled to its end
    // and then to `shown.scrollTo`, so that the row above a first unread mail
    // stands at the top; nothing for an empty list.
    void ShowSelection(const ShownSelection& shown);

    // The header's sort mark follows the order the model shows.
    void setModel(QAbstractItemModel* model) override;

protected:
    bool viewportEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Subject gets the width the other columns leave.
    void FitSubject();
    void PlaceDesktopWidths();
    int TextWidth(const QString& text) const;
    int LeastWidth(int column) const;
    void ColumnResized(int column, int oldWidth, int newWidth);
    void ScrollShown(int row);
    void ShowSortMark();

    MailListStyle style_;
    QString dateSample_;
    ShownSelection pendingScroll_;  // to scroll to again when the list is first laid out
    bool widthsSet_ = false;
    bool desktopWidths_ = false;  // the widths follow the font, nobody set them
    bool userSized_ = false;
    bool fitting_ = false;
};

}  // namespace rorur
