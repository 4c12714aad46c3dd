#include "ui/mail_list_view.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

#include "store/mail_list.h"
#include "store/mailbox_file.h"

#include "core/app_files.h"
#include "core/settings_io.h"

#include "ui/mail_icons.h"
#include "ui/mail_list_model.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"
#include "ui/ui_test_util.h"

namespace rorur {
namespace {

using testing_support::FilledMail;
using testing_support::ScratchFolder;

std::string Mail(int n) {
    const std::string s = std::to_string(n);
    const std::string minute = (n % 60 < 10 ? "0" : "") + std::to_string(n % 60);
    return "From: Ann Example-Longname <ann.example-longname@example.org>\r\nTo: joe@example.com\r\nSubject: mail " +
           s + "\r\nDate: Mon, 21 Dec 2026 10:" + minute + ":00 +0000\r\nMessage-ID: <" + s +
           "@example.org>\r\n\r\nbody " + s + "\r\n";
}

constexpr int kHomeMails = 100;
constexpr int kFirstUnread = 25;

// A profile with an account of many mails, unread from kFirstUnread on (the
// one before it unread but without its body), an account and a Savebox with
// unread mail only in the Savebox, and the settings the test gives.
class MailListViewTest : public ::testing::Test {
protected:
    void Start(const Settings& settings) {
        MailBoxTable table;
        MailBox& home = table[MailBoxTableAdd(table)];
        home.Name = u"Home";
        for (int i = 1; i <= kHomeMails; ++i) {
            const int row = i - 1;
            MailItemPtr item = FilledMail(Mail(i), i, row >= kFirstUnread - 1 ? MailStatus::Unread : MailStatus::Read);
            if (row == kFirstUnread - 1) {
                item->Body.reset();
                item->complete = false;
            }
            MailBoxAppend(home, item);
        }
        MailBox& work = table[MailBoxTableAdd(table)];
        work.Name = u"Work";
        for (int i = 1; i <= 3; ++i) MailBoxAppend(work, FilledMail(Mail(i), i, MailStatus::Read));
        MailBox savebox;
        for (int i = 1; i <= 3; ++i) MailBoxAppend(savebox, FilledMail(Mail(i), 0, MailStatus::Unread));
        ASSERT_TRUE(SettingsSave(dir_.path, settings, table, {}, true));
        ASSERT_TRUE(MailBoxSave(dir_.path / kSaveboxFileName, savebox, kSaveWithBody));
        ASSERT_TRUE(main_.Start({"--profile-dir", dir_.path.string()}));
        main_.resize(900, 500);
        main_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main_));
        list_ = main_.findChild<MailListView*>();
        ASSERT_NE(list_, nullptr);
    }
    static Settings Defaults() {
        Settings s;
        s.dialAtCheck = false;
        s.ShowTrayIcon = false;
        return s;
    }
    std::vector<int> SelectedRows() const {
        std::vector<int> rows;
        for (const QModelIndex& index : list_->selectionModel()->selectedRows()) rows.push_back(index.row());
        return rows;
    }
    int TopRow() const { return list_->indexAt(QPoint(4, 4)).row(); }
    int WidthSum() const {
        int sum = 0;
        for (int c = 0; c < MailListModel::ColumnCount; ++c) sum += list_->columnWidth(c);
        return sum;
    }
    // Drags the right edge of `column` in the header by `dx` pixels.
    void DragEdge(int column, int dx) {
        QWidget* header = list_->header()->viewport();
        const int x = list_->header()->sectionViewportPosition(column) + list_->columnWidth(column) - 1;
        const int y = header->height() / 2;
        QTest::mousePress(header, Qt::LeftButton, {}, QPoint(x, y));
        for (int step = 1; step <= 4; ++step) QTest::mouseMove(header, QPoint(x + dx * step / 4, y));
        QTest::mouseRelease(header, Qt::LeftButton, {}, QPoint(x + dx, y));
    }

    ScratchFolder dir_{"rorur-mail-list"};
    MainWindow main_;
    MailListView* list_ = nullptr;
};

TEST_F(MailListViewTest, AShownBoxSelectsItsFirstUnreadMailWithOneRowAboveIt) {
    Start(Defaults());
    // The mail before it is unread but has no body: the first one to read is
    // the one after it.
    EXPECT_EQ(list_->currentIndex().row(), kFirstUnread);
    EXPECT_EQ(SelectedRows(), std::vector<int>{kFirstUnread});
    EXPECT_EQ(TopRow(), kFirstUnread - 1);
    // Nothing unread: the last row (LvDefSelectPos), scrolled into view.
    main_.ShowMailBox(kFirstAccountIndex + 1);
    EXPECT_EQ(SelectedRows(), std::vector<int>{2});
    // The Savebox does not look for unread mail.
    main_.ShowMailBox(kSaveboxIndex);
    EXPECT_EQ(SelectedRows(), std::vector<int>{2});
    // An empty box selects nothing.
    main_.ShowMailBox(kOutboxIndex);
    EXPECT_FALSE(list_->selectionModel()->hasSelection());
    main_.App().settings.LvDefSelectPos = SelectPos::First;
    main_.ShowMailBox(kSaveboxIndex);
    EXPECT_EQ(SelectedRows(), std::vector<int>{0});
    main_.ShowMailBox(kFirstAccountIndex);
    EXPECT_EQ(SelectedRows(), std::vector<int>{kFirstUnread});
}

TEST_F(MailListViewTest, TheFirstMailOfACheckComesIntoView) {
    Settings s = Defaults();
    s.RecvScroll = false;
    Start(s);
    MailBox& home = main_.App().table[kFirstAccountIndex];
    auto arrive = [&](bool firstOfCheck, bool noticePending) {
        list_->scrollToTop();
        MailItemPtr item = FilledMail(Mail(home.Items.size() + 1), home.Items.size() + 1, MailStatus::Unread);
        item->isNew = 1;
        MailBoxAppend(home, item);
        main_.Jobs().list.ListAddReceived(item, firstOfCheck, noticePending);
        QCoreApplication::processEvents();
        const int row = main_.Model().rowCount() - 1;
        return std::pair(list_->viewport()->rect().intersects(list_->visualRect(main_.Model().index(row, 0))),
                         list_->currentIndex().row() == row);
    };
    // The first of a check is selected unless an earlier notice is unseen,
    // and shown either way; later ones wait for RecvScroll.
    EXPECT_EQ(arrive(true, false), std::pair(true, true));
    EXPECT_EQ(arrive(true, true), std::pair(true, false));
    EXPECT_EQ(arrive(false, false), std::pair(false, false));
    main_.App().settings.RecvScroll = true;
    EXPECT_EQ(arrive(false, false), std::pair(true, false));
}

TEST_F(MailListViewTest, ColumnsFillTheWindowAndKeepWhatTheUserDrags) {
    Start(Defaults());
    const QModelIndex date = main_.Model().index(0, MailListModel::DateColumn);
    QFont bold = list_->font();
    bold.setBold(true);
    // The handheld's widths give way: Date shows its text whole, From more
    // than the handheld's width, and Subject takes the rest.
    EXPECT_GT(list_->columnWidth(MailListModel::DateColumn),
              QFontMetrics(bold).horizontalAdvance(date.data().toString()));
    EXPECT_GT(list_->columnWidth(MailListModel::FromColumn), 146);
    EXPECT_EQ(WidthSum(), list_->viewport()->width());
    const int subject = list_->columnWidth(MailListModel::SubjectColumn);
    const int size = list_->columnWidth(MailListModel::SizeColumn);
    // A wider window widens Subject most, From somewhat, Date and Size not.
    int from = list_->columnWidth(MailListModel::FromColumn);
    main_.resize(1200, 500);
    QTest::qWait(20);
    EXPECT_GE(list_->columnWidth(MailListModel::FromColumn), from);
    EXPECT_GT(list_->columnWidth(MailListModel::SubjectColumn) - subject,
              list_->columnWidth(MailListModel::FromColumn) - from);
    EXPECT_EQ(list_->columnWidth(MailListModel::SizeColumn), size);
    EXPECT_EQ(WidthSum(), list_->viewport()->width());
    // A narrow one still shows every column whole.
    main_.resize(520, 500);
    QTest::qWait(20);
    EXPECT_EQ(WidthSum(), list_->viewport()->width());
    main_.resize(1200, 500);
    QTest::qWait(20);
    from = list_->columnWidth(MailListModel::FromColumn);

    // A longer date format widens Date.
    const int dateWidth = list_->columnWidth(MailListModel::DateColumn);
    list_->SetDateSample(QStringLiteral("Wednesday, 30 September 2026 22:58"));
    EXPECT_GT(list_->columnWidth(MailListModel::DateColumn), dateWidth + 50);
    EXPECT_EQ(WidthSum(), list_->viewport()->width());
    from = list_->columnWidth(MailListModel::FromColumn);

    // Nothing dragged: the profile keeps what it had.
    Settings& s = main_.App().settings;
    EXPECT_EQ(list_->WidthsToStore(s.LvColSize), s.LvColSize);

    // From's edge widens From at the cost of Subject; Subject's edge trades
    // with From. From then keeps its width when the window changes.
    DragEdge(MailListModel::FromColumn, 40);
    EXPECT_EQ(list_->columnWidth(MailListModel::FromColumn), from + 40);
    EXPECT_EQ(WidthSum(), list_->viewport()->width());
    DragEdge(MailListModel::SubjectColumn, -30);
    EXPECT_EQ(list_->columnWidth(MailListModel::FromColumn), from + 70);
    EXPECT_EQ(WidthSum(), list_->viewport()->width());
    main_.resize(1000, 500);
    QTest::qWait(20);
    EXPECT_EQ(list_->columnWidth(MailListModel::FromColumn), from + 70);
    EXPECT_EQ(WidthSum(), list_->viewport()->width());
    // Once the user set widths, they stay.
    const int draggedDate = list_->columnWidth(MailListModel::DateColumn);
    list_->SetDateSample(QStringLiteral("1/1"));
    EXPECT_EQ(list_->columnWidth(MailListModel::DateColumn), draggedDate);
    const MailListView::Widths dragged = list_->WidthsToStore(s.LvColSize);
    EXPECT_EQ(dragged[MailListModel::FromColumn], from + 70);
    EXPECT_EQ(dragged[MailListModel::SubjectColumn], list_->columnWidth(MailListModel::SubjectColumn));
}

TEST_F(MailListViewTest, WidthsTheUserSetAreKeptFromTheProfile) {
    Settings s = Defaults();
    s.LvColSize = {200, 250, 140, 60};
    Start(s);
    EXPECT_EQ(list_->columnWidth(MailListModel::FromColumn), 250);
    EXPECT_EQ(list_->columnWidth(MailListModel::DateColumn), 140);
    EXPECT_EQ(list_->columnWidth(MailListModel::SizeColumn), 60);
    EXPECT_EQ(WidthSum(), list_->viewport()->width());
    // Saving without a drag writes them back unchanged.
    EXPECT_EQ(list_->WidthsToStore(s.LvColSize), s.LvColSize);
}

TEST_F(MailListViewTest, TheHeaderMarksTheColumnTheListIsSortedBy) {
    Start(Defaults());
    QHeaderView* header = list_->header();
    EXPECT_FALSE(header->isSortIndicatorShown());  // an account in server order
    main_.ShowMailBox(kSaveboxIndex);              // sorted by the stored key, the date
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), MailListModel::DateColumn);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    const int subject = header->sectionViewportPosition(MailListModel::SubjectColumn) + 20;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(subject, header->height() / 2));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(subject, header->height() / 2));
    EXPECT_EQ(main_.Model().SortKey(), -SORT_SUBJECT);
    EXPECT_EQ(header->sortIndicatorSection(), MailListModel::SubjectColumn);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    main_.ShowMailBox(kFirstAccountIndex);
    EXPECT_FALSE(header->isSortIndicatorShown());
}

TEST_F(MailListViewTest, TheStyleNumbersSetSelectionHeaderAndTips) {
    Settings s = Defaults();
    s.LvStyle |= LV_STYLE_SINGLE_SELECT | LV_STYLE_NO_SORT_HEADER;
    Start(s);
    EXPECT_EQ(list_->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_FALSE(list_->header()->sectionsClickable());
    const int key = main_.Model().SortKey();
    QTest::mouseClick(list_->header()->viewport(), Qt::LeftButton, {},
                      QPoint(list_->header()->sectionViewportPosition(MailListModel::SizeColumn) + 10, 5));
    EXPECT_EQ(main_.Model().SortKey(), key);

    // A From cut short shows whole as a tip; a short Size shows none.
    main_.resize(500, 400);
    QTest::qWait(20);
    auto tipAt = [this](int column) {
        QToolTip::hideText();
        for (int i = 0; i < 200 && QToolTip::isVisible(); ++i) QTest::qWait(10);
        const QRect cell = list_->visualRect(main_.Model().index(0, column));
        QHelpEvent event(QEvent::ToolTip, cell.center(), list_->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(list_->viewport(), &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tipAt(MailListModel::FromColumn),
              QStringLiteral("Ann Example-Longname <ann.example-longname@example.org>"));
    EXPECT_EQ(tipAt(MailListModel::SizeColumn), QString());
    list_->ApplyStyle(MailListStyleOf(s.LvStyle, 0));
    EXPECT_EQ(tipAt(MailListModel::FromColumn), QString());
}

// The non-transparent pixels of a picture in a rectangle, and how many of
// them are mostly red or blue.
struct Pixels {
    int painted = 0, red = 0, blue = 0, alpha = 0;
};
Pixels Count(const QImage& image, const QRect& rect) {
    Pixels p;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QRgb c = image.pixel(x, y);
            if (qAlpha(c) == 0) continue;
            ++p.painted;
            p.alpha += qAlpha(c);
            p.red += qRed(c) > 160 && qGreen(c) < 90 && qBlue(c) < 90;
            p.blue += qBlue(c) > 160 && qRed(c) < 90;
        }
    return p;
}

TEST(MailRowIconTest, TheStatePictureStandsBesideTheMarkAndGhostedRowsFade) {
    const QSize size = MailRowIconSize(16);
    const QRect markHalf(0, 0, 16, 16), stateHalf(18, 0, 16, 16);
    auto image = [size](MailStatePicture state, bool ghosted, qreal scale = 1.0) {
        return MailRowIcon(MailMark::Read, false, state, ghosted).pixmap(size, scale).toImage();
    };
    struct Case {
        MailStatePicture state;
        bool red, blue;
    };
    const Case cases[] = {
        {MailStatePicture::Attachment, false, false},   {MailStatePicture::AttachmentHigh, true, false},
        {MailStatePicture::AttachmentLow, false, true}, {MailStatePicture::High, true, false},
        {MailStatePicture::Low, false, true},
    };
    EXPECT_EQ(Count(image(MailStatePicture::None, false), stateHalf).painted, 0);
    const Pixels mark = Count(image(MailStatePicture::None, false), markHalf);
    for (const Case& c : cases) {
        SCOPED_TRACE(MailStatePicturePath(c.state).toStdString());
        const Pixels state = Count(image(c.state, false), stateHalf);
        EXPECT_GT(state.painted, 12);
        EXPECT_EQ(state.red > 4, c.red);
        EXPECT_EQ(state.blue > 4, c.blue);
        // The mark's picture is the same whatever stands beside it.
        EXPECT_EQ(Count(image(c.state, false), markHalf).painted, mark.painted);
    }
    // Ghosted: the same shapes, drawn fainter.
    const Pixels ghost = Count(image(MailStatePicture::None, true), markHalf);
    EXPECT_EQ(ghost.painted, mark.painted);
    EXPECT_LT(ghost.alpha * 2, mark.alpha);
    // Drawn for a 2x screen at its own pixels, not scaled up.
    const QImage twice = image(MailStatePicture::High, false, 2.0);
    EXPECT_EQ(twice.size(), size * 2);
    EXPECT_GT(Count(twice, QRect(36, 0, 32, 32)).red, 4 * Count(image(MailStatePicture::High, false), stateHalf).red);
}

TEST(MailRowIconTest, TheModelGivesEachRowThePictureOfItsState) {
    MailBox box;
    auto add = [&box](MailStatus status, MailMark mark, bool isNew, MailPriority priority, bool multipart,
                      bool download) {
        auto item = std::make_shared<MailItem>();
        item->status = status;
        item->mark = mark;
        item->isNew = isNew;
        item->priority = priority;
        item->hasAttachments = multipart;
        item->complete = download;
        MailBoxAppend(box, item);
    };
    add(MailStatus::Unread, MailMark::Unread, true, MailPriority::High, true, true);
    add(MailStatus::HeaderOnly, MailMark::HeaderOnly, false, MailPriority::Lowest, false, false);
    add(MailStatus::HeaderOnly, MailMark::Download, false, MailPriority::Normal, false, false);  // marked: not ghosted
    MailListModel model;
    model.SetBox(&box, false);
    auto icon = [&model](int row) {
        return qvariant_cast<QIcon>(model.data(model.index(row, MailListModel::SubjectColumn), Qt::DecorationRole));
    };
    EXPECT_EQ(icon(0).cacheKey(),
              MailRowIcon(MailMark::Unread, true, MailStatePicture::AttachmentHigh, false).cacheKey());
    EXPECT_EQ(icon(1).cacheKey(), MailRowIcon(MailMark::HeaderOnly, false, MailStatePicture::Low, true).cacheKey());
    EXPECT_EQ(icon(2).cacheKey(), MailRowIcon(MailMark::Download, false, MailStatePicture::None, false).cacheKey());
    // The Outbox ghosts nothing.
    model.SetBox(&box, true);
    EXPECT_EQ(icon(1).cacheKey(), MailRowIcon(MailMark::HeaderOnly, false, MailStatePicture::Low, false).cacheKey());
}

// A mail stored before decoded headers were cleaned, as a hostile sender
// wrote it: its row shows no control or bidi character, and the sender's
// own address comes before a name that looks like another address.
TEST(MailListModelTest, RowTextsAreCleanedAndAnAddressLikeNameComesSecond) {
    MailBox box;
    auto item = std::make_shared<MailItem>();
    item->From = u"\"PayPal <service@paypal.com>\" <evil@example.net>";
    item->Subject = u"Invoice \x1b]0;owned\a\u202Efdp.exe\r\n";
    item->Date = u"21/12/2026\x07 10:00";
    MailBoxAppend(box, item);
    MailListModel model;
    model.SetBox(&box, false);
    auto text = [&model](int column) { return model.data(model.index(0, column), Qt::DisplayRole).toString(); };
    EXPECT_EQ(text(MailListModel::FromColumn), QStringLiteral("evil@example.net (PayPal <service@paypal.com>)"));
    EXPECT_EQ(text(MailListModel::SubjectColumn), QStringLiteral("Invoice fdp.exe"));
    EXPECT_EQ(text(MailListModel::DateColumn), QStringLiteral("21/12/2026 10:00"));
}

}  // namespace
}  // namespace rorur
