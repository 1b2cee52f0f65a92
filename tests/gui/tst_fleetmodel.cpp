// The fleet window's table model: each column's cell from a table of R/W states, the progress
// column painted as a bar, and the rule that workers' posts reach the view only at a refresh, all
// rows at once.

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QThread>

#include <memory>
#include <vector>

#include "fleet/FleetModel.h"
#include "fleet/FleetProgressDelegate.h"

// Registered so FleetResult can be a QTest data column.
Q_DECLARE_METATYPE(FleetResult)

namespace {

// Only the address and port are set, so the other fields keep FleetRow's defaults; the port
// defaults to 10777.
FleetRow Row(const QString& address, int port = 10777) {
    FleetRow r;
    r.address = address;
    r.port = port;
    return r;
}

// Reads a cell's display-role text.
QString Cell(const FleetModel& m, int row, int column) {
    return m.data(m.index(row, column)).toString();
}

}  // namespace

class TestFleetModel : public QObject {
    Q_OBJECT
  private slots:
    void cells_data() {
        QTest::addColumn<FleetResult>("result");
        QTest::addColumn<QString>("stage");
        QTest::addColumn<int>("percent");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("stageCell");
        // "bar" is the kPercentRole value expected; -1 means none.
        QTest::addColumn<int>("bar");
        QTest::addColumn<QString>("resultCell");
        QTest::addColumn<QString>("timeCell");

        QTest::newRow("never run") << FleetResult::NotRun << "" << -1 << 0.0 << "" << -1 << "未実行"
                                   << "";
        QTest::newRow("waiting") << FleetResult::Waiting << "" << -1 << 0.0 << "" << -1 << "待機中"
                                 << "";
        // Stage "check" is shown as "R/W確認", while "ライト" is shown as it is.
        QTest::newRow("checking") << FleetResult::Running << "check" << -1 << 0.0 << "R/W確認" << -1
                                  << "実行中"
                                  << "*";
        // Only a running row carries its percent into the bar; finished rows below expect -1 even
        // with percent 40, 50 or 100.
        QTest::newRow("writing 37%") << FleetResult::Running << "ライト" << 37 << 0.0 << "ライト" << 37
                                     << "実行中"
                                     << "*";
        // Seconds are shown with one decimal, so 21.46 becomes "21.5 秒".
        QTest::newRow("OK") << FleetResult::Ok << "" << 100 << 21.46 << "" << -1 << "OK"
                            << "21.5 秒";
        // An NG result cell joins "NG" with the stage's display name, mapping "check", "ROM
        // Version", "udp" and "version" to their Japanese labels.
        QTest::newRow("NG write") << FleetResult::Ng << "ライト" << 40 << 12.0 << "" << -1 << "NG ライト"
                                  << "12.0 秒";
        QTest::newRow("NG check") << FleetResult::Ng << "check" << -1 << 6.24 << "" << -1 << "NG R/W確認"
                                  << "6.2 秒";
        QTest::newRow("NG read-back")
            << FleetResult::Ng << "ROM Version" << -1 << 20.0 << "" << -1 << "NG ROMバージョン"
            << "20.0 秒";
        QTest::newRow("NG udp port") << FleetResult::Ng << "udp" << -1 << 0.0 << "" << -1 << "NG UDPポート"
                                     << "0.0 秒";
        QTest::newRow("NG other version")
            << FleetResult::Ng << "version" << -1 << 19.0 << "" << -1 << "NG バージョン"
            << "19.0 秒";
        QTest::newRow("SKIP") << FleetResult::Skipped << "" << -1 << 3.0 << "" << -1 << "SKIP"
                              << "3.0 秒";
        // Interrupted shows as "中断" plus the stage, with no bar.
        QTest::newRow("stopped erasing")
            << FleetResult::Interrupted << "イレース" << 50 << 9.0 << "" << -1 << "中断 イレース"
            << "9.0 秒";
    }

    void cells() {
        QFETCH(FleetResult, result);
        QFETCH(QString, stage);
        QFETCH(int, percent);
        QFETCH(double, seconds);
        FleetModel m;
        FleetRow r = Row(QStringLiteral("127.0.0.3"), 9004);
        r.model = QStringLiteral("VQ7X-N417");
        r.romBefore = QStringLiteral("1.00.0000");
        // The after-update version is set only for Ok; the column is compared with whatever was
        // set.
        r.romAfter = result == FleetResult::Ok ? QStringLiteral("1.01.0000") : QString();
        r.result = result;
        r.stage = stage;
        r.percent = percent;
        r.seconds = seconds;
        // A start time is set for every state except NotRun and Waiting, so a running row's time
        // can count up from it.
        if (result != FleetResult::NotRun && result != FleetResult::Waiting)
            r.start = QDateTime::currentDateTime();
        m.SetRows({r});

        QCOMPARE(Cell(m, 0, FleetModel::kColAddress), QStringLiteral("127.0.0.3:9004"));
        QCOMPARE(Cell(m, 0, FleetModel::kColModel), QStringLiteral("VQ7X-N417"));
        QCOMPARE(Cell(m, 0, FleetModel::kColRomBefore), QStringLiteral("1.00.0000"));
        QTEST(Cell(m, 0, FleetModel::kColStage), "stageCell");
        QTEST(m.data(m.index(0, FleetModel::kColProgress), FleetModel::kPercentRole).toInt(), "bar");
        QTEST(Cell(m, 0, FleetModel::kColResult), "resultCell");
        QCOMPARE(Cell(m, 0, FleetModel::kColRomAfter), r.romAfter);
        // A running R/W's time is counted from its start ("*": some seconds, as the clock stands).
        QFETCH(QString, timeCell);
        const QString time = Cell(m, 0, FleetModel::kColTime);
        // "*" accepts any non-negative number of seconds followed by " 秒".
        if (timeCell == QLatin1String("*"))
            QVERIFY2(time.endsWith(QStringLiteral(" 秒")) && time.chopped(2).toDouble() >= 0,
                     qPrintable(time));
        else
            QCOMPARE(time, timeCell);
        // A row starts selected.
        QCOMPARE(m.data(m.index(0, FleetModel::kColSelect), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    }

    void headersAreJapanese() {
        FleetModel m;
        QStringList headers;
        // Nine columns, read by display role.
        for (int c = 0; c < m.columnCount(); ++c) headers << m.headerData(c, Qt::Horizontal).toString();
        QCOMPARE(headers, QStringList({"選択", "アドレス:ポート", "機種", "更新前", "段階", "進捗", "結果",
                                       "更新後", "所要時間"}));
    }

    void tickSelectsRows() {
        FleetModel m;
        m.SetRows({Row("127.0.0.2"), Row("127.0.0.3"), Row("127.0.0.4")});
        QVERIFY(m.flags(m.index(1, FleetModel::kColSelect)) & Qt::ItemIsUserCheckable);
        QVERIFY(!(m.flags(m.index(1, FleetModel::kColAddress)) & Qt::ItemIsUserCheckable));
        // Unchecking row 1 leaves rows 0 and 2 selected.
        QVERIFY(m.setData(m.index(1, FleetModel::kColSelect), Qt::Unchecked, Qt::CheckStateRole));
        QCOMPARE(m.SelectedRows(), QList<int>({0, 2}));
        m.SetAllSelected(false);
        QVERIFY(m.SelectedRows().isEmpty());
    }

    void addedRowsKeepOneRowPerDeviceServer() {
        FleetModel m;
        m.SetRows({Row("127.0.0.2")});
        QCOMPARE(m.AddRows({Row("127.0.0.2"), Row("127.0.0.3"), Row("127.0.0.3"), Row("127.0.0.2", 9004)}),
                 2);
        QCOMPARE(m.rowCount(), 3);
        QCOMPARE(m.Find(QStringLiteral("127.0.0.2"), 9004), 2);
        // Find returns the row index, or -1 for an unknown address and port.
        QCOMPARE(m.Find(QStringLiteral("127.0.0.9"), 10777), -1);
    }

    // Many posts from many threads reach the view at the refresh, in one change for all of them.
    void postsShowAtTheRefreshOnly() {
        // Eight threads each post 501 updates (p = 0 to 500) to their own row.
        constexpr int kRows = 8;
        constexpr int kPostsPerRow = 500;
        FleetModel m;
        QList<FleetRow> rows;
        for (int i = 0; i < kRows; ++i) rows << Row(QStringLiteral("127.0.0.%1").arg(2 + i));
        m.SetRows(rows);
        QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
        std::vector<std::unique_ptr<QThread>> workers;
        for (int i = 0; i < kRows; ++i) {
            // m is captured by reference; every thread is joined before m leaves scope.
            workers.emplace_back(QThread::create([&m, i] {
                for (int p = 0; p <= kPostsPerRow; ++p)
                    m.Post(i, [p](FleetRow& r) {
                        r.result = FleetResult::Running;
                        r.stage = QStringLiteral("ライト");
                        // p = 500 gives 500 * 100 / 500 = 100, so the last post leaves 100.
                        r.percent = p * 100 / kPostsPerRow;
                        r.log << QStringLiteral("line %1").arg(p);
                    });
            }));
            workers.back()->start();
        }
        for (auto& w : workers) QVERIFY(w->wait(10000));
        // Nothing reached the rows yet: the view is told only by the refresh.
        QCOMPARE(m.Row(0).percent, -1);
        QCOMPARE(changed.count(), 0);
        m.Refresh();
        // One dataChanged spanning rows 0 to 7 carries all 4008 posts.
        QCOMPARE(changed.count(), 1);
        const QModelIndex from = changed.at(0).at(0).toModelIndex();
        const QModelIndex to = changed.at(0).at(1).toModelIndex();
        QCOMPARE(from.row(), 0);
        QCOMPARE(to.row(), kRows - 1);
        for (int i = 0; i < kRows; ++i) {
            QCOMPARE(m.Row(i).percent, 100);
            QCOMPARE(m.Row(i).log.size(), kPostsPerRow + 1);
            // Each row's posts apply in the order they were made.
            QCOMPARE(m.Row(i).log.last(), QStringLiteral("line %1").arg(kPostsPerRow));
        }
    }

    // A running R/W's time goes on between its posts; an idle table tells the view nothing.
    void refreshTouchesOnlyRunningRows() {
        FleetModel m;
        FleetRow idle = Row("127.0.0.2");
        FleetRow running = Row("127.0.0.3");
        running.result = FleetResult::Running;
        running.start = QDateTime::currentDateTime();
        // Only the running middle row changes on a refresh, because its time keeps moving.
        m.SetRows({idle, running, idle});
        QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
        m.Refresh();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 1);
        QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 1);
        m.Post(1, [](FleetRow& r) { r.result = FleetResult::Ok; });
        m.Refresh();
        // The spy is cleared after the refresh that applied the Ok post; once no row is running, a
        // refresh emits nothing.
        changed.clear();
        m.Refresh();
        QCOMPARE(changed.count(), 0);
    }

    // The view refreshes by itself, a few times a second.
    void timerRefreshes() {
        FleetModel m;
        m.SetRows({Row("127.0.0.2")});
        m.Post(0, [](FleetRow& r) { r.model = QStringLiteral("VQ7X-N417"); });
        // Refresh is never called here, so only the model's own timer can apply the post within
        // the 5 s.
        QTRY_COMPARE_WITH_TIMEOUT(Cell(m, 0, FleetModel::kColModel), QStringLiteral("VQ7X-N417"), 5000);
    }

    void postToAMissingRowIsDropped() {
        FleetModel m;
        m.SetRows({Row("127.0.0.2")});
        // Posts to row -1 and row 5 of a one-row table are dropped and leave row 0 unchanged.
        m.Post(-1, [](FleetRow& r) { r.model = QStringLiteral("x"); });
        m.Post(5, [](FleetRow& r) { r.model = QStringLiteral("x"); });
        m.Refresh();
        QCOMPARE(Cell(m, 0, FleetModel::kColModel), QString());
    }

    // The delegate draws a bar whose fill follows the percentage; without one the cell is plain.
    void progressCellIsABar() {
        FleetModel m;
        FleetRow r = Row("127.0.0.2");
        r.result = FleetResult::Running;
        r.start = QDateTime::currentDateTime();
        // Three running rows; only rows 0 and 1 receive a percent, and row 2 keeps -1.
        m.SetRows({r, r, r});
        m.Post(0, [](FleetRow& row) { row.percent = 10; });
        m.Post(1, [](FleetRow& row) { row.percent = 90; });
        m.Refresh();
        QTableView view;
        view.setModel(&m);
        auto* delegate = new FleetProgressDelegate(&view);
        view.setItemDelegate(delegate);
        view.resize(900, 200);
        view.show();
        const auto render = [&](int row) {
            QStyleOptionViewItem option;
            option.initFrom(&view);
            // Each row is painted into its own 140×24 white image, so the comparison does not
            // depend on the view's layout.
            option.rect = QRect(0, 0, 140, 24);
            option.widget = &view;
            QImage image(option.rect.size(), QImage::Format_ARGB32);
            image.fill(Qt::white);
            QPainter p(&image);
            delegate->paint(&p, option, m.index(row, FleetModel::kColProgress));
            return image;
        };
        const QImage low = render(0);
        const QImage high = render(1);
        const QImage none = render(2);
        QVERIFY(low != high);
        QVERIFY(low != none);
        QImage blank(none.size(), QImage::Format_ARGB32);
        blank.fill(Qt::white);
        // With no percent, the delegate paints nothing over the white background.
        QCOMPARE(none, blank);
    }
};

QTEST_MAIN(TestFleetModel)
#include "tst_fleetmodel.moc"
