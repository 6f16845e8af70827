// The appearance road on its own, without the main window: a plain window under the background, the skin chooser,
// the language window and a settings menu built alone, a store in a map, a recorder of message boxes and of the
// type column's translations.
#include "MessageRecorder.h"
#include "Pictures.h"
#include "TempFolders.h"

#include "appearance/AppearanceRoad.h"
#include "appearance/ChangeBackGroundUI.h"
#include "appearance/LanguageChangeUI.h"
#include "appearance/MainBackground.h"
#include "appearance/UpdateRoad.h"
#include "appearance/Version.h"
#include "core/config/ConfigStore.h"
#include "core/platform/AppPaths.h"
#include "fileviews/TypeTexts.h"
#include "widgets/BtnActionBar.h"
#include "widgets/SettingSelect.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMap>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace varnix;
using namespace varnix::test;

namespace {

const QString Tile1 = QStringLiteral(":/Image/P1.jpg");
const QString Tile2 = QStringLiteral(":/Image/P2.jpg");

struct RoadRig
{
    explicit RoadRig(const QMap<QString, QString>& stored = {})
        : store(stored)
    {
        // Larger than the shipped pictures: each is read whole and stretched, as the test's own reading does.
        mainWindow.resize(1920, 1200);
        QDir().mkpath(folders.programDir() + QStringLiteral("/image"));

        AppearanceRoad::Services services;
        services.readConfig = [this](const QString& key) { return store.value(key); };
        services.writeConfig = [this](const QString& key, const QString& value) {
            store.insert(key, value);
            writes.append(key);
        };
        services.translateTypeColumn = [this]() { ++typeColumnTranslations; };
        road = std::make_unique<AppearanceRoad>(&mainWindow, folders.programDir() + QStringLiteral("/image"), QString(),
                                                std::move(services));
        road->SetWindows(&skin, &language, menu, &quickLocations);
        // The update road's services are not reached here beyond the store's version.
        UpdateRoad::Services updates;
        updates.readConfig = [this](const QString& key) { return store.value(key); };
        road->SetUpdateRoad(new UpdateRoad(&mainWindow, &version, std::move(updates)));
        InterfaceWindows windows;
        windows.toolBar = toolBar;
        windows.settingsMenu = menu;
        road->SetInterfaceWindows(windows);

        // The connections the main window makes.
        MainBackground* background = road->background();
        QObject::connect(background, &MainBackground::updateiniFile, road.get(), &AppearanceRoad::OnUpdateIniFile);
        QObject::connect(background, &MainBackground::updateOriginalpath, road.get(),
                         &AppearanceRoad::OnUpdateOriginalPath);
        QObject::connect(&skin, &ChangeBackGroundUI::sendBackground, road.get(), &AppearanceRoad::OnBackgroundChosen);
        QObject::connect(&skin, &ChangeBackGroundUI::sendBackground, road.get(), &AppearanceRoad::OnSendBackground);
        QObject::connect(&skin, &ChangeBackGroundUI::ChangebkClose, road.get(),
                         &AppearanceRoad::OnChangeBackgroundClosed);
        QObject::connect(language.getPushButton(0), &QPushButton::clicked, road.get(),
                         &AppearanceRoad::OnLanguageDialogOk);
    }
    ~RoadRig()
    {
        road.reset();
        SetTextLanguageSource({});
        SetCurrentTextLanguage(TextLanguage::Chinese);
    }

    void showPopups()
    {
        mainWindow.show();
        menu->show();
        quickLocations.show();
    }
    // What the background label shows now, and what it shows for the still picture at `path`.
    QImage shown() const { return road->background()->bkLabel()->pixmap(Qt::ReturnByValue).toImage(); }
    QImage still(const QString& path) const
    {
        return QPixmap::fromImage(QImage(path).scaled(road->background()->bkLabel()->size(), Qt::IgnoreAspectRatio,
                                                      Qt::SmoothTransformation))
            .toImage();
    }

    TempFolders folders;
    MessageRecorder boxes;
    QMap<QString, QString> store;
    QStringList writes;
    int typeColumnTranslations = 0;
    QWidget mainWindow;
    BtnActionBar* toolBar = new BtnActionBar(&mainWindow);
    SettingSelect* menu = new SettingSelect(&mainWindow);
    QWidget quickLocations;
    ChangeBackGroundUI skin;
    LanguageChangeUI language;
    Version version;
    std::unique_ptr<AppearanceRoad> road;
};

} // namespace

class AppearanceRoadTest : public QObject
{
    Q_OBJECT

private slots:
    void storedBackgroundShownAtStart_data();
    void storedBackgroundShownAtStart();
    void chooserChoices_data();
    void chooserChoices();
    void closedChooserShowsTheBackgroundInUse();
    void failedCopyTakesTheApplyBack();
    void resizeClosesTheMenuUnderAStillPicture_data();
    void resizeClosesTheMenuUnderAStillPicture();
    void languageWindow_data();
    void languageWindow();
    void languageBeforeTheWindowsExist();
    void settingsMenuTexts();
    void skinInUseMarked();
};

void AppearanceRoadTest::storedBackgroundShownAtStart_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("nothing stored") << QString() << MainBackground::DefaultPicture();
    QTest::newRow("a tile") << Tile2 << Tile2;
}

void AppearanceRoadTest::storedBackgroundShownAtStart()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QMap<QString, QString> store;
    if (!stored.isEmpty())
        store.insert(QStringLiteral("backgroundpath"), stored);
    RoadRig rig(store);
    QCOMPARE(rig.road->background()->imagepath(), shown);
    QCOMPARE(rig.road->background()->bkLabel()->parent(), &rig.mainWindow);
    QCOMPARE(rig.road->background()->bkLabel()->size(), QSize(1920, 1200));
    QTRY_COMPARE_WITH_TIMEOUT(rig.shown(), rig.still(shown), 30000);
    // Showing what is stored writes nothing back.
    QCOMPARE(rig.writes, QStringList());
}

void AppearanceRoadTest::chooserChoices_data()
{
    QTest::addColumn<QString>("tile");
    QTest::addColumn<QString>("picture"); // a file name in the user's folder, or empty
    QTest::addColumn<bool>("apply"); // the chooser's "确定", else its "预览"
    QTest::addColumn<QString>("inUse"); // the background in use afterwards; "own" for the user's picture
    QTest::addColumn<int>("index"); // the chooser's index of the background in use afterwards
    QTest::addColumn<QString>("stored"); // "backgroundpath" written; "copy" for the picture's copy; empty: none
    QTest::addColumn<QString>("box");
    QTest::newRow("tile previewed") << Tile1 << QString() << false << MainBackground::DefaultPicture() << 0 << QString()
                                    << QString();
    QTest::newRow("tile applied") << Tile1 << QString() << true << Tile1 << 1 << Tile1 << QString();
    QTest::newRow("own picture applied") << QString() << QStringLiteral("mine.png") << true << QStringLiteral("own")
                                         << 4 << QStringLiteral("copy") << QString();
    QTest::newRow("unreadable picture refused")
        << QString() << QStringLiteral("broken.png") << true << MainBackground::DefaultPicture() << 0 << QString()
        << QStringLiteral("背景图片设置失败");
}

void AppearanceRoadTest::chooserChoices()
{
    QFETCH(QString, tile);
    QFETCH(QString, picture);
    QFETCH(bool, apply);
    QFETCH(QString, inUse);
    QFETCH(int, index);
    QFETCH(QString, stored);
    QFETCH(QString, box);
    RoadRig rig;
    QString path;
    if (!picture.isEmpty()) {
        path = rig.folders.writeFile(QStringLiteral("own/") + picture,
                                     picture == QLatin1String("broken.png") ? QByteArray("not a picture")
                                                                            : Png(Qt::red));
    }
    QCOMPARE(rig.skin.softwareSerior, 0);
    rig.skin.show();
    rig.showPopups();
    rig.skin.color = tile;
    rig.skin.imagepath = path;
    rig.skin.getPushButton(apply ? 6 : 5)->click();
    // A picture of the user's own is copied on a thread of its own, and applied once it is copied.
    QTRY_VERIFY_WITH_TIMEOUT(!rig.road->background()->isBusy(), 30000);

    if (inUse == QLatin1String("own"))
        inUse = path;
    QCOMPARE(rig.road->background()->imagepath(), inUse);
    QCOMPARE(rig.skin.softwareSerior, index);
    // The store gets what the background applied: the copy of a picture, with the chosen file beside it.
    QStringList writes;
    if (!stored.isEmpty())
        writes << QStringLiteral("backgroundpath");
    if (stored == QLatin1String("copy")) {
        stored = rig.road->background()->CopyTarget(path);
        QVERIFY(QFile::exists(stored));
        writes << QStringLiteral("originalpath");
        QCOMPARE(rig.store.value(QStringLiteral("originalpath")), path);
    }
    QCOMPARE(rig.writes, writes);
    QCOMPARE(rig.store.value(QStringLiteral("backgroundpath")), stored);
    QCOMPARE(rig.boxes.texts(), box.isEmpty() ? QStringList() : QStringList {box});
    // A preview leaves the chooser open and shows the choice; an apply closes it and shows what is in use.
    QCOMPARE(rig.skin.isVisible(), !apply);
    QTRY_COMPARE_WITH_TIMEOUT(rig.shown(), rig.still(apply ? inUse : tile), 30000);
    // Every choice closes the popups.
    QVERIFY(rig.menu->isHidden());
    QVERIFY(rig.quickLocations.isHidden());
}

void AppearanceRoadTest::closedChooserShowsTheBackgroundInUse()
{
    RoadRig rig;
    rig.skin.show();
    emit rig.skin.sendBackground(Tile2, QString(), false);
    QTRY_COMPARE_WITH_TIMEOUT(rig.shown(), rig.still(Tile2), 30000);
    rig.skin.hide(); // the chooser reports its own hiding
    QTRY_COMPARE_WITH_TIMEOUT(rig.shown(), rig.still(MainBackground::DefaultPicture()), 30000);
    QCOMPARE(rig.writes, QStringList());
}

void AppearanceRoadTest::failedCopyTakesTheApplyBack()
{
    RoadRig rig;
    const QString picture = rig.folders.writeFile(QStringLiteral("own/red.png"), Png(Qt::red));
    rig.skin.show();
    rig.skin.getPushButton(2)->click();
    rig.skin.getPushButton(6)->click();
    QTRY_VERIFY_WITH_TIMEOUT(!rig.road->background()->isBusy(), 30000);
    QCOMPARE(rig.skin.softwareSerior, 2);
    const QString tile = rig.store.value(QStringLiteral("backgroundpath"));
    rig.writes.clear();
    // A file stands where the image folder belongs: the copy cannot be written.
    const QString imageFolder = rig.folders.programDir() + QStringLiteral("/image");
    QVERIFY(QDir(imageFolder).removeRecursively());
    rig.folders.writeFile(QStringLiteral("program/image"), "a file");

    rig.skin.show();
    rig.skin.imagepath = picture;
    rig.skin.color.clear();
    rig.skin.getPushButton(6)->click();
    // Accepted (it can be read) and shown while it is copied; nothing stored or warned of yet.
    QVERIFY(rig.road->background()->isApplying());
    QCOMPARE(rig.skin.softwareSerior, 4);
    QVERIFY(rig.boxes.texts().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!rig.road->background()->isBusy(), 30000);
    // The copy failed: the box, and everything as it was before the choice.
    QCOMPARE(rig.boxes.texts(), QStringList {QStringLiteral("背景图片设置失败")});
    QCOMPARE(rig.boxes.boxes().first().title, QStringLiteral("Warning"));
    QCOMPARE(rig.writes, QStringList());
    QCOMPARE(rig.store.value(QStringLiteral("backgroundpath")), tile);
    QCOMPARE(rig.road->background()->imagepath(), tile);
    QCOMPARE(rig.skin.softwareSerior, 2);
    QCOMPARE(ConfigStore(QDir(AppPaths::instance().dataDir()).filePath(ConfigStore::FileName()))
                 .read(QStringLiteral("picXuhao")),
             QStringLiteral("2"));
    QTRY_COMPARE_WITH_TIMEOUT(rig.shown(), rig.still(tile), 30000);
}

void AppearanceRoadTest::resizeClosesTheMenuUnderAStillPicture_data()
{
    QTest::addColumn<bool>("animation");
    QTest::addColumn<bool>("menuHidden");
    QTest::newRow("still picture") << false << true;
    QTest::newRow("animation") << true << false;
}

void AppearanceRoadTest::resizeClosesTheMenuUnderAStillPicture()
{
    QFETCH(bool, animation);
    QFETCH(bool, menuHidden);
    RoadRig rig;
    if (animation) {
        // A GIF of one pixel and two frames.
        const QString gif = rig.folders.writeFile(
            QStringLiteral("own/anim.gif"),
            QByteArray::fromHex("47494638396101000100800000ff00000000ff21ff0b4e45545343415045322e30030100000021f904"
                                "000a0000002c000000000100010000020244010021f90400"
                                "0a0000002c00000000010001000002024c01003b"));
        emit rig.skin.sendBackground(QString(), gif, true);
        QVERIFY(rig.road->background()->BKIsGif());
        QTRY_VERIFY_WITH_TIMEOUT(!rig.road->background()->isBusy(), 30000);
        QVERIFY(rig.road->background()->BKIsGif());
    }
    rig.showPopups();
    rig.mainWindow.resize(1600, 1000);
    rig.road->OnChangeBackgroundClicked();
    QCOMPARE(rig.road->background()->bkLabel()->size(), QSize(1600, 1000));
    QCOMPARE(rig.menu->isHidden(), menuHidden);
    // The quick-location list is not the resize's business.
    QVERIFY(rig.quickLocations.isVisible());
}

void AppearanceRoadTest::languageWindow_data()
{
    QTest::addColumn<int>("box"); // 0 简体中文, 1 English
    QTest::addColumn<bool>("chinese");
    QTest::addColumn<QString>("toolButton");
    QTest::addColumn<QString>("skinButton");
    QTest::addColumn<QString>("menuRow");
    QTest::addColumn<QString>("versionTitle");
    QTest::newRow("English") << 1 << false << QStringLiteral("Encode") << QStringLiteral("OK")
                             << QStringLiteral("Language") << QStringLiteral("Software Version");
    QTest::newRow("back to Chinese") << 0 << true << QStringLiteral("压缩/加密") << QStringLiteral("确定")
                                     << QStringLiteral("语言切换") << QStringLiteral("软件版本");
}

void AppearanceRoadTest::languageWindow()
{
    QFETCH(int, box);
    QFETCH(bool, chinese);
    QFETCH(QString, toolButton);
    QFETCH(QString, skinButton);
    QFETCH(QString, menuRow);
    QFETCH(QString, versionTitle);
    RoadRig rig;
    // Always from the other language.
    rig.language.getCheckBox(box)->setChecked(false);
    rig.language.getCheckBox(box == 0 ? 1 : 0)->setChecked(true);
    rig.language.getPushButton(0)->click();
    QCOMPARE(rig.typeColumnTranslations, 1);
    QCOMPARE(rig.road->InterfaceIsChinese(), !chinese);

    rig.language.show();
    rig.showPopups();
    rig.language.getCheckBox(box)->click();
    QCOMPARE(rig.road->InterfaceIsChinese(), chinese);
    QCOMPARE(CurrentTextLanguage(), chinese ? TextLanguage::Chinese : TextLanguage::English);
    rig.language.getPushButton(0)->click();
    // The windows handed over, and the road's own chooser and version window, in the chosen language; the type
    // column last.
    QCOMPARE(rig.toolBar->getToolButton(0)->text(), toolButton);
    QCOMPARE(rig.skin.getPushButton(6)->text(), skinButton);
    QCOMPARE(rig.version.windowTitle(), versionTitle);
    QCOMPARE(rig.menu->getListWidget(0)->item(2)->text(), menuRow);
    QCOMPARE(rig.typeColumnTranslations, 2);
    QVERIFY(rig.language.isHidden());
    QVERIFY(rig.menu->isHidden());
    QVERIFY(rig.quickLocations.isHidden());

    // A change that wrote the other language's texts is undone by reapplying the current one.
    rig.toolBar->getToolButton(0)->setText(QStringLiteral("stale"));
    rig.road->ReapplyLanguage();
    QCOMPARE(rig.toolBar->getToolButton(0)->text(), toolButton);
    QCOMPARE(rig.typeColumnTranslations, 3);
    // The table covers what was handed over, and its rows stay the ones made then.
    const QVector<TextRow>& rows = rig.road->interfaceTextRows();
    QVERIFY(!rows.isEmpty());
    QCOMPARE(&rig.road->interfaceTextRows(), &rows);
    for (const TextRow& row : rows)
        QCOMPARE(ReadTextRow(row), ExpectedRowText(row, chinese ? TextLanguage::Chinese : TextLanguage::English));
}

void AppearanceRoadTest::languageBeforeTheWindowsExist()
{
    QWidget mainWindow;
    mainWindow.resize(300, 200);
    QMap<QString, QString> store;
    AppearanceRoad::Services services;
    services.readConfig = [&store](const QString& key) { return store.value(key); };
    services.writeConfig = [&store](const QString& key, const QString& value) { store.insert(key, value); };
    AppearanceRoad road(&mainWindow, QString(), QString(), std::move(services));
    QVERIFY(road.InterfaceIsChinese());
    QVERIFY(road.interfaceTextRows().isEmpty());
    // Without windows, without a type column to translate: nothing to do, nothing fails.
    road.RetranslateUiEn();
    road.SetSettingsMenuTextsEn();
    QCOMPARE(road.background()->bkLabel()->size(), QSize(300, 200));
    QVERIFY(store.isEmpty());
}

void AppearanceRoadTest::settingsMenuTexts()
{
    RoadRig rig;
    rig.road->SetSettingsMenuTextsEn();
    const QListWidget* list = rig.menu->getListWidget(0);
    QVERIFY(list->count() >= 3);
    const int rows = list->count();
    QCOMPARE(list->item(0)->text(), QStringLiteral("BackGround"));
    QCOMPARE(list->item(1)->text(), QStringLiteral("Version"));
    // Only the menu: the rest of the table stays.
    QCOMPARE(rig.toolBar->getToolButton(0)->text(), QStringLiteral("压缩/加密"));
    QCOMPARE(rig.typeColumnTranslations, 0);
    rig.road->SetSettingsMenuTextsZh();
    QCOMPARE(list->item(0)->text(), QStringLiteral("皮肤"));
    QCOMPARE(list->item(1)->text(), QStringLiteral("软件版本"));
    QCOMPARE(list->count(), rows);
}

void AppearanceRoadTest::skinInUseMarked()
{
    RoadRig rig;
    for (int inUse : {2, 0, 4}) {
        rig.skin.softwareSerior = inUse;
        rig.road->MarkSkinInUse();
        for (int tile = 0; tile < 4; ++tile)
            QCOMPARE(rig.skin.tileMarked(tile), tile == inUse);
    }
}

QTEST_MAIN(AppearanceRoadTest)
#include "tst_appearance_road.moc"
