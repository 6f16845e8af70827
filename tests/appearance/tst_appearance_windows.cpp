// The appearance windows on their own: the skin chooser with its stored index and its pending choice, the
// background of a window (start-up, preview, apply, copy, resize, refusals), the language window's two boxes, the
// version window and the update prompt at two scales, and the decisions of the version check and the prompt.
#include "MessageRecorder.h"
#include "Pictures.h"
#include "ScaleOverride.h"
#include "TempFolders.h"

#include "appearance/BackgroundAnimation.h"
#include "appearance/ChangeBackGroundUI.h"
#include "appearance/LanguageChangeUI.h"
#include "appearance/MainBackground.h"
#include "appearance/UpdateRules.h"
#include "appearance/UpdateSoftware.h"
#include "appearance/Version.h"
#include "core/config/ConfigStore.h"
#include "core/platform/FileDialogs.h"
#include "widgets/VersionTitle.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

using namespace varnix;
using namespace varnix::test;

namespace {

// A GIF of one pixel and two frames (red, then blue), 100 ms each, looping.
QByteArray TwoFrameGif()
{
    // The compiler joins the adjacent literals into one string before fromHex turns each pair of
    // digits into a byte. The pieces can be split by meaning, but their order is the order of the
    // bytes in the file.
    return QByteArray::fromHex("47494638396101000100800000" // header, 1 x 1, a table of two colours
                               "ff00000000ff" // red, blue
                               "21ff0b4e45545343415045322e300301000000" // loop for ever
                               "21f90400"
                               "0a000000"
                               "2c0000000001000100000202440100" // frame 1: colour 0
                               "21f90400"
                               "0a000000"
                               "2c00000000010001000002024c0100" // frame 2: colour 1
                               "3b");
}

// Waits until nothing chosen or stored is still on its way to the background's label.
bool Settled(const MainBackground& background)
{
    // The wait runs the event loop until the condition holds, so results sent back from another
    // thread can arrive meanwhile; a plain sleep would hold them up. It returns true at once when
    // nothing is under way, and false after 30 seconds. Callers wrap it in QVERIFY so that a hang
    // fails the test.
    return QTest::qWaitFor([&background]() { return !background.isBusy(); }, 30000);
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// fills the table for the slot of the same name, which then runs once for each row. init and
// cleanup surround each of those runs, so rows share neither folders nor recorded message boxes.
class AppearanceWindowsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void storedIndexMarksTiles_data();
    void storedIndexMarksTiles();
    void applyStoresIndexAndReportsChoice_data();
    void applyStoresIndexAndReportsChoice();
    void nothingPendingAppliesNothing();
    void pendingChoiceSurvivesCloseButNotCancel();
    void cancelledFileDialogKeepsChoice();
    void customPictureDialogOpensInPicturesAndNamesItsPlaces();
    void refusedApplyKeepsIndex();
    void hidingReportsCloseButMinimisingDoesNot();

    void startShowsStoredBackground_data();
    void startShowsStoredBackground();
    void applyTileAndCustomPicture();
    void applyAnimationFollowsResize();
    void pictureInImageFolderIsNotCopied_data();
    void pictureInImageFolderIsNotCopied();
    void sameNameReplacesEarlierCopy();
    void unreadableOrUncopiedPictureChangesNothing_data();
    void unreadableOrUncopiedPictureChangesNothing();
    void previewsReturnToBackgroundInUse();
    void animationInUseSurvivesStillPreview();

    void languageBoxesKeepOneTicked();
    void versionWindowLayout_data();
    void versionWindowLayout();
    void updatePromptLayout_data();
    void updatePromptLayout();

    void promptDecision_data();
    void promptDecision();
    void quietUntilIsSevenDaysOn();
    void versionNumberOfReply_data();
    void versionNumberOfReply();

private:
    // Owns the folders of the current run. The pointer is null between cleanup and the next init,
    // so StorePath and Stored may be called only from inside a test.
    std::unique_ptr<TempFolders> m_folders;
    std::unique_ptr<MessageRecorder> m_boxes;
    // Worked out on each call, because init makes a new set of folders for each run and a path
    // kept from an earlier one would be stale.
    QString StorePath() const { return QDir(m_folders->dataDir()).filePath(ConfigStore::FileName()); }
    // Opens a store of its own for each read, so the value comes from the store's path and not
    // from a window's members. A key that was never written compares equal to QString(), which the
    // tests use to show that nothing was stored.
    QString Stored(const QString& key) const { return ConfigStore(StorePath()).read(key); }
};

void AppearanceWindowsTest::init()
{
    // The folders come first because the lines below ask them for their paths.
    m_folders = std::make_unique<TempFolders>();
    m_boxes = std::make_unique<MessageRecorder>();
    QDir().mkpath(m_folders->dataDir());
    // The image folder receives the copies of applied pictures in most background tests. It has to
    // exist beforehand: a row further down removes it to make the copy fail.
    QDir().mkpath(m_folders->programDir() + QStringLiteral("/image"));
}

void AppearanceWindowsTest::cleanup()
{
    // Taken down in the reverse order of init, so the folders outlive the recorder.
    m_boxes.reset();
    m_folders.reset();
}

// ---- skin chooser ----

void AppearanceWindowsTest::storedIndexMarksTiles_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("present");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("marked"); // -1: no tile
    // This row and the next carry the same null text. The "present" column tells them apart: here
    // the key is never written, there it is written with an empty value. Both must end at tile 0.
    QTest::newRow("absent") << QString() << false << 0 << 0;
    QTest::newRow("empty") << QString() << true << 0 << 0;
    QTest::newRow("tile 2") << QStringLiteral("2") << true << 2 << 2;
    // Index 4 stands for the user's own picture. The tiles are numbered 0 to 3, so none of them is
    // marked.
    QTest::newRow("custom") << QStringLiteral("4") << true << 4 << -1;
    // Text that is not a number counts as 0 and therefore marks the first tile, just like an
    // absent key.
    QTest::newRow("not a number") << QStringLiteral("x") << true << 0 << 0;
    // A number outside the range is kept as it was read, neither clamped nor reset to 0. It simply
    // matches no tile; the same goes for -1 in the next row.
    QTest::newRow("too large") << QStringLiteral("7") << true << 7 << -1;
    QTest::newRow("negative") << QStringLiteral("-1") << true << -1 << -1;
}

void AppearanceWindowsTest::storedIndexMarksTiles()
{
    QFETCH(QString, stored);
    QFETCH(bool, present);
    QFETCH(int, index);
    QFETCH(int, marked);
    // The key has to be written before the chooser is built, since the index is checked straight
    // after construction with no further call to load it.
    if (present)
        QVERIFY(ConfigStore(StorePath()).write(QStringLiteral("picXuhao"), stored));
    ChangeBackGroundUI chooser;
    QCOMPARE(chooser.softwareSerior, index);
    // Checks each of the four tiles, not just the expected one, so a second marked tile would fail
    // too. With marked = 2 the expected answers are false, false, true, false; with -1 no tile
    // number is equal and all four must be unmarked.
    for (int tile = 0; tile < 4; ++tile)
        QCOMPARE(chooser.tileMarked(tile), tile == marked);
    QCOMPARE(chooser.titleBar()->getLabel(1)->text(), QStringLiteral("设置-皮肤-Varnix"));
    QCOMPARE(chooser.size(), QSize(500, 300));
    // Each tile's icon fills the tile.
    QCOMPARE(chooser.getPushButton(0)->iconSize(), chooser.getPushButton(0)->size());
    QVERIFY(!chooser.getPushButton(5)->isVisible());
    // In these tests buttons 0 to 3 are the tiles, 4 picks an own picture, 5 previews, 6 applies
    // and 7 cancels. An index beyond them must give null instead of reading past the end.
    QVERIFY(chooser.getPushButton(8) == nullptr);
}

void AppearanceWindowsTest::applyStoresIndexAndReportsChoice_data()
{
    QTest::addColumn<int>("tile"); // -1: a custom picture
    QTest::addColumn<QString>("color");
    QTest::addColumn<bool>("custom");
    QTest::addColumn<QString>("stored");
    QTest::newRow("tile 3") << 3 << QStringLiteral(":/Image/P3.jpg") << false << QStringLiteral("3");
    QTest::newRow("tile 0") << 0 << QStringLiteral(":/Image/029b3e2eede04c5e3309983aa6ae05e.jpg") << false
                            << QStringLiteral("0");
    // For an own picture the colour is empty and the path carries the choice; for a tile it is the
    // other way round. The stored text is the tile's number, or 4 for an own picture.
    QTest::newRow("custom") << -1 << QString() << true << QStringLiteral("4");
}

void AppearanceWindowsTest::applyStoresIndexAndReportsChoice()
{
    QFETCH(int, tile);
    QFETCH(QString, color);
    QFETCH(bool, custom);
    QFETCH(QString, stored);
    // Has to exist before button 4 is clicked, because that click asks for a file and returns only
    // after the answer has been dealt with. For the same reason the answer is queued before the
    // click.
    RecordingFileDialogs dialogs;
    const QString picture = m_folders->writeFile(QStringLiteral("mine.png"), Png(Qt::red));
    ChangeBackGroundUI chooser;
    QSignalSpy choices(&chooser, &ChangeBackGroundUI::sendBackground);
    if (custom) {
        dialogs.queueAnswer(picture);
        chooser.getPushButton(4)->click();
        QCOMPARE(dialogs.requests.size(), 1);
        QCOMPARE(dialogs.requests.first().caption, QStringLiteral("Open Image"));
        QCOMPARE(dialogs.requests.first().filter,
                 QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp *.jfif *.webp *.gif)"));
    } else {
        chooser.getPushButton(tile)->click();
        QVERIFY(chooser.tileMarked(tile));
    }
    // Picking already sends the choice once, with the last argument false. Applying sends it again
    // with true, so the count goes from 1 to 2 below.
    QCOMPARE(choices.size(), 1);
    QCOMPARE(choices.at(0).at(2).toBool(), false); // a preview
    // A window that was never shown counts as hidden, so without this the isHidden check after
    // applying would prove nothing.
    chooser.show();
    chooser.getPushButton(6)->click();
    QCOMPARE(choices.size(), 2);
    QCOMPARE(choices.at(1).at(0).toString(), color);
    QCOMPARE(choices.at(1).at(1).toString(), custom ? picture : QString());
    QCOMPARE(choices.at(1).at(2).toBool(), true);
    // The index is checked both in the store and in the chooser's member, since the two could
    // drift apart if just one were updated.
    QCOMPARE(Stored(QStringLiteral("picXuhao")), stored);
    QCOMPARE(chooser.softwareSerior, stored.toInt());
    QVERIFY(chooser.isHidden());

    // Applying is not forgetting: a second "确定" without a new choice applies the same choice again.
    chooser.show();
    chooser.getPushButton(6)->click();
    QCOMPARE(choices.size(), 3);
    // Compares the complete argument lists, so colour, path and the apply flag must all be the
    // same as in the first apply.
    QCOMPARE(choices.at(2), choices.at(1));
}

void AppearanceWindowsTest::nothingPendingAppliesNothing()
{
    ChangeBackGroundUI chooser;
    QSignalSpy choices(&chooser, &ChangeBackGroundUI::sendBackground);
    chooser.show();
    // With no choice pending, applying still closes the window but sends no signal and stores no
    // index.
    chooser.getPushButton(6)->click(); // right after construction
    QVERIFY(chooser.isHidden());
    chooser.show();
    // Picks a tile and then cancels, so the next apply finds as little as a fresh chooser does.
    // Cancelling also hides the window, which is why it is shown again afterwards.
    chooser.getPushButton(1)->click();
    chooser.getPushButton(7)->click(); // "取消" forgets the tile
    chooser.show();
    chooser.getPushButton(6)->click();
    QCOMPARE(choices.size(), 1); // the preview of tile 1 only
    // Tile 0 is what a chooser marks when nothing is stored, yet that default must not be written
    // to the store by an apply without a choice.
    QCOMPARE(Stored(QStringLiteral("picXuhao")), QString());
    // "预览" with nothing pending warns instead.
    chooser.getPushButton(5)->click();
    // The recorder gives back the text of the warning. A list with exactly one entry also proves
    // that the two empty applies above raised no message.
    QCOMPARE(m_boxes->texts(), QStringList {QStringLiteral("请选择主题颜色或背景图片!")});
    QCOMPARE(choices.size(), 1);
}

void AppearanceWindowsTest::pendingChoiceSurvivesCloseButNotCancel()
{
    ChangeBackGroundUI chooser;
    chooser.show();
    chooser.getPushButton(2)->click();
    // Closing from the title bar only hides the chooser; the pending colour is still there and can
    // be applied later. Button 7 further down clears both the colour and the path.
    chooser.titleBar()->getPushButton(1)->click(); // the title bar's close button
    QVERIFY(chooser.isHidden());
    QCOMPARE(chooser.color, QStringLiteral(":/Image/P2.jpg"));
    chooser.show();
    chooser.getPushButton(7)->click();
    QVERIFY(chooser.color.isEmpty() && chooser.imagepath.isEmpty());
}

void AppearanceWindowsTest::cancelledFileDialogKeepsChoice()
{
    RecordingFileDialogs dialogs; // answers as cancelled
    ChangeBackGroundUI chooser;
    chooser.getPushButton(1)->click();
    // The spy is attached after the tile was clicked, so that click's preview is not counted and
    // the expected number after the cancelled dialog is 0.
    QSignalSpy choices(&chooser, &ChangeBackGroundUI::sendBackground);
    chooser.getPushButton(4)->click();
    QCOMPARE(dialogs.requests.size(), 1);
    QCOMPARE(choices.size(), 0);
    QCOMPARE(chooser.color, QStringLiteral(":/Image/P1.jpg"));
    QVERIFY(chooser.tileMarked(1));

    // A custom choice after a tile leaves the tile marked while it is pending.
    const QString picture = m_folders->writeFile(QStringLiteral("mine.png"), Png(Qt::red));
    // The second request gets a real answer. The new path replaces the pending colour, so just one
    // of the two is set at a time.
    dialogs.queueAnswer(picture);
    chooser.getPushButton(4)->click();
    QCOMPARE(chooser.imagepath, picture);
    QVERIFY(chooser.color.isEmpty());
    QVERIFY(chooser.tileMarked(1));
}

void AppearanceWindowsTest::customPictureDialogOpensInPicturesAndNamesItsPlaces()
{
    RecordingFileDialogs dialogs;
    ChangeBackGroundUI chooser;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    QVERIFY(!pictures.isEmpty());
    QDir(pictures).removeRecursively();

    // Without a pictures folder the dialog opens in the home folder, with one in that folder.
    chooser.getPushButton(4)->click();
    // The folder is created between two clicks on the same chooser. The second request must name
    // it, which shows that the starting folder is looked up at each click and not once at
    // construction.
    QVERIFY(QDir().mkpath(pictures));
    chooser.getPushButton(4)->click();
    QDir(pictures).removeRecursively();
    QCOMPARE(dialogs.requests.size(), 2);
    QCOMPARE(dialogs.requests.at(0).folder, QDir::homePath());
    QCOMPARE(dialogs.requests.at(1).folder, pictures);

    // The user's own pictures and the shipped ones, both folders named "image", each under a name of its own.
    const QList<FileDialogPlace> places = dialogs.requests.at(1).places;
    QCOMPARE(places.size(), 2);
    QCOMPARE(places.at(0).folder, QDir(m_folders->dataDir()).filePath(QStringLiteral("image")));
    QCOMPARE(places.at(1).folder, QDir(m_folders->programDir()).filePath(QStringLiteral("image")));
    QCOMPARE(QFileInfo(places.at(0).folder).fileName(), QFileInfo(places.at(1).folder).fileName());
    QCOMPARE(places.at(0).name, QStringLiteral("我的皮肤"));
    QCOMPARE(places.at(1).name, QStringLiteral("自带皮肤"));
}

void AppearanceWindowsTest::refusedApplyKeepsIndex()
{
    QVERIFY(ConfigStore(StorePath()).write(QStringLiteral("picXuhao"), QStringLiteral("1")));
    ChangeBackGroundUI chooser;
    // Plays the part of the receiver that turns an apply down. The connection is direct, so
    // RefuseApply runs while the chooser is still sending the signal, before the click returns.
    // Previews arrive with apply false and are let through.
    connect(&chooser, &ChangeBackGroundUI::sendBackground, &chooser, [&chooser](QString, QString, bool apply) {
        if (apply)
            chooser.RefuseApply();
    });
    chooser.show();
    chooser.getPushButton(3)->click();
    chooser.getPushButton(6)->click();
    QVERIFY(chooser.isHidden());
    // Tile 3 was picked, but the index stays at 1 in the member and in the store, so the next
    // start marks the tile that is really in use. The window closes even though the apply was
    // refused.
    QCOMPARE(chooser.softwareSerior, 1);
    QCOMPARE(Stored(QStringLiteral("picXuhao")), QStringLiteral("1"));
}

void AppearanceWindowsTest::hidingReportsCloseButMinimisingDoesNot()
{
    ChangeBackGroundUI chooser;
    QSignalSpy closed(&chooser, &ChangeBackGroundUI::ChangebkClose);
    chooser.hide(); // never shown: no hiding happens
    QCOMPARE(closed.size(), 0);
    chooser.show();
    // Waits until the window is really on the screen, so that the minimising that follows acts on
    // a window the platform already knows.
    QVERIFY(QTest::qWaitForWindowExposed(&chooser));
    chooser.showMinimized();
    // Lets the events of the minimising arrive before the count is checked; otherwise a wrong
    // report could come too late to be noticed.
    QCoreApplication::processEvents();
    QCOMPARE(closed.size(), 0);
    chooser.hide();
    QCOMPARE(closed.size(), 1);
}

// ---- background ----

void AppearanceWindowsTest::startShowsStoredBackground_data()
{
    QTest::addColumn<QString>("stored"); // relative to the fixture; ":" paths as they are
    QTest::addColumn<QString>("original");
    QTest::addColumn<bool>("animation");
    QTest::addColumn<QString>("playing"); // the movie's file when an animation plays
    QTest::addColumn<QColor>("colour"); // the still picture's colour, invalid when none is shown

    // With nothing stored the default picture is used; its colour is the one expected here.
    QTest::newRow("nothing stored: the default")
        << QString() << QString() << false << QString() << QColor(QStringLiteral("#3A3A3A"));
    QTest::newRow("a still copy") << QStringLiteral("program/image/red.png") << QString() << false << QString()
                                  << QColor(Qt::red);
    // A still picture whose file has gone leaves the label without a picture, hence the invalid
    // colour. The stored path is still reported by imagepath and is not replaced by the default.
    QTest::newRow("a still copy that has gone")
        << QStringLiteral("program/image/gone.png") << QString() << false << QString() << QColor();
    QTest::newRow("an animation") << QStringLiteral("program/image/anim.gif") << QString() << true
                                  << QStringLiteral("program/image/anim.gif") << QColor();
    // An animation has a second chance that is tried when its copy is missing: the file it was
    // first chosen from. imagepath still gives the stored copy, while the movie plays the
    // original.
    QTest::newRow("an animation whose copy has gone")
        << QStringLiteral("program/image/gone.gif") << QStringLiteral("own/anim.gif") << true
        << QStringLiteral("own/anim.gif") << QColor();
    // The ending is compared with regard to case. ANIM.GIF is therefore loaded as a picture, and
    // its first frame, the red one, is what shows.
    QTest::newRow("GIF in capitals is a still picture")
        << QStringLiteral("program/image/ANIM.GIF") << QString() << false << QString() << QColor(Qt::red);
}

void AppearanceWindowsTest::startShowsStoredBackground()
{
    QFETCH(QString, stored);
    QFETCH(QString, original);
    QFETCH(bool, animation);
    QFETCH(QString, playing);
    QFETCH(QColor, colour);
    m_folders->writeFile(QStringLiteral("program/image/red.png"), Png(Qt::red));
    m_folders->writeFile(QStringLiteral("program/image/anim.gif"), TwoFrameGif());
    m_folders->writeFile(QStringLiteral("own/anim.gif"), TwoFrameGif());
    // Written with the same bytes as anim.gif, so the rows also hold on a file system where both
    // names mean one file.
    m_folders->writeFile(QStringLiteral("program/image/ANIM.GIF"), TwoFrameGif());
    // An empty path stays empty, since it means that nothing is stored. Joined to the fixture's
    // root it would become the path of a folder.
    const auto full = [this](const QString& path) { return path.isEmpty() ? path : m_folders->path(path); };

    QWidget window;
    window.resize(300, 200);
    MainBackground background(&window, m_folders->programDir() + QStringLiteral("/image"));
    background.ShowStored(full(stored), full(original));
    QCOMPARE(background.BKIsGif(), animation);
    QCOMPARE(background.imagepath(), stored.isEmpty() ? MainBackground::DefaultPicture() : full(stored));
    QCOMPARE(background.bkLabel()->size(), QSize(300, 200));
    if (animation) {
        QCOMPARE(background.bkMovie()->fileName(), full(playing));
        // State and size are checked before waiting: the animation counts as running as soon as
        // ShowStored returns, even if no frame has been read yet.
        QCOMPARE(background.bkMovie()->state(), BackgroundAnimation::Running);
        QCOMPARE(background.bkMovie()->scaledSize(), QSize(300, 200));
        // Its frames are read on a thread of their own and shown at the window's size.
        QVERIFY(Settled(background));
        // Either colour will do, because the frames change every 100 ms and the test cannot know
        // which one is showing. The macro tries again while events are handled, so a frame that
        // arrives late is still seen.
        QTRY_VERIFY(ShownColour(background.bkLabel()) == QColor(Qt::red)
                    || ShownColour(background.bkLabel()) == QColor(Qt::blue));
        QCOMPARE(background.bkLabel()->pixmap(Qt::ReturnByValue).size(), QSize(300, 200));
    } else {
        // A still picture is compared without waiting, so ShowStored must have put it on the label
        // before returning.
        QCOMPARE(ShownColour(background.bkLabel()), colour);
    }
}

void AppearanceWindowsTest::applyTileAndCustomPicture()
{
    const QString red = m_folders->writeFile(QStringLiteral("own/red.png"), Png(Qt::red));
    QWidget window;
    window.resize(300, 200);
    MainBackground background(&window, m_folders->programDir() + QStringLiteral("/image"));
    background.ShowStored(QString(), QString());
    // The spies are attached after ShowStored, so the counts below cover the two applies and
    // nothing from the start.
    QSignalSpy stored(&background, &MainBackground::updateiniFile);
    QSignalSpy original(&background, &MainBackground::updateOriginalpath);

    background.StorePending(QStringLiteral(":/Image/P1.jpg"), QString());
    QVERIFY(background.ApplyPending());
    QCOMPARE(background.appliedColor(), QStringLiteral(":/Image/P1.jpg"));
    QCOMPARE(background.imagepath(), QStringLiteral(":/Image/P1.jpg"));
    // A tile needs no copy, so its path is reported before ApplyPending returns and no wait is
    // needed here.
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.at(0).at(0).toString(), QStringLiteral(":/Image/P1.jpg"));
    QCOMPARE(original.size(), 0); // a tile leaves the chosen file as it was

    background.StorePending(QString(), red);
    QVERIFY(background.ApplyPending());
    // An own picture is copied on another thread. The copy, the signals and the label are settled
    // only after this wait, so none of them may be checked earlier.
    QVERIFY(Settled(background));
    const QString copy = m_folders->programDir() + QStringLiteral("/image/red.png");
    QFile copied(copy);
    QVERIFY(copied.open(QIODevice::ReadOnly));
    QCOMPARE(copied.readAll(), Png(Qt::red));
    QCOMPARE(stored.size(), 2);
    // Two paths are reported for an own picture: the copy, which is the background to load at the
    // next start, and the file the user chose. imagepath gives the chosen file for the rest of
    // this session.
    QCOMPARE(stored.at(1).at(0).toString(), copy);
    QCOMPARE(original.size(), 1);
    QCOMPARE(original.at(0).at(0).toString(), red);
    QCOMPARE(background.imagepath(), red);
    // Applying an own picture clears the colour of the tile applied before it; otherwise a later
    // return from a preview could bring the tile back.
    QVERIFY(background.appliedColor().isEmpty());
    QVERIFY(!background.BKIsGif());
    QCOMPARE(ShownColour(background.bkLabel()), QColor(Qt::red));
}

void AppearanceWindowsTest::applyAnimationFollowsResize()
{
    const QString gif = m_folders->writeFile(QStringLiteral("own/anim.gif"), TwoFrameGif());
    QWidget window;
    window.resize(300, 200);
    MainBackground background(&window, m_folders->programDir() + QStringLiteral("/image"));
    background.ShowStored(QString(), QString());
    background.StorePending(QString(), gif);
    QVERIFY(background.ApplyPending());
    QVERIFY(Settled(background));
    QVERIFY(background.BKIsGif());
    QCOMPARE(background.bkMovie()->fileName(), gif); // played from the chosen file
    QCOMPARE(background.bkMovie()->frameCount(), 2);
    // Two small frames: all of them are kept, as they are read.
    QCOMPARE(background.bkMovie()->plan(), BackgroundPicture::AnimationPlan::KeepAllFrames);
    QVERIFY(QFile::exists(m_folders->programDir() + QStringLiteral("/image/anim.gif")));

    window.resize(500, 350);
    // Resizing the plain QWidget does not reach the background by itself here, so the test makes
    // the call that hands on the new size.
    background.FollowWindowSize();
    QVERIFY(background.BKIsGif());
    QCOMPARE(background.bkLabel()->size(), QSize(500, 350));
    QCOMPARE(background.bkMovie()->scaledSize(), QSize(500, 350));
    QCOMPARE(background.bkMovie()->state(), BackgroundAnimation::Running);
    // It goes on playing at the new size: both frames come again.
    const int shown = background.bkMovie()->framesShown();
    QTRY_VERIFY_WITH_TIMEOUT(background.bkMovie()->framesShown() >= shown + 2, 30000);
    QCOMPARE(background.bkLabel()->pixmap(Qt::ReturnByValue).size(), QSize(500, 350));
    // The frames at the new size take the place of the old ones. If they were added to them, the
    // count would be 4.
    QCOMPARE(background.bkMovie()->keptFrames(), 2);
}

void AppearanceWindowsTest::pictureInImageFolderIsNotCopied_data()
{
    QTest::addColumn<QString>("picture"); // under the fixture root
    QTest::addColumn<QString>("stored"); // the backgroundpath stored, under the fixture root
    // A picture that already lies in the user's folder or in the shipped one is stored under its
    // own path. One from elsewhere is copied into the user's folder, and the path of that copy is
    // stored.
    QTest::newRow("the user's own picture") << "own/image/red.png"
                                            << "own/image/red.png";
    QTest::newRow("a shipped picture") << "program/image/red.png"
                                       << "program/image/red.png";
    QTest::newRow("a picture elsewhere") << "elsewhere/red.png"
                                         << "own/image/red.png";
}

void AppearanceWindowsTest::pictureInImageFolderIsNotCopied()
{
    QFETCH(QString, picture);
    QFETCH(QString, stored);
    const QString chosen = m_folders->writeFile(picture, Png(Qt::red));
    const QString own = m_folders->path(QStringLiteral("own/image"));
    const QString shipped = m_folders->programDir() + QStringLiteral("/image");
    QDir().mkpath(own);
    // Listed after the chosen picture was written, so in the row where that picture is itself a
    // shipped one it belongs to the "before" state and the final comparison still holds.
    const QStringList shippedBefore = QDir(shipped).entryList(QDir::Files);
    QWidget window;
    window.resize(300, 200);
    // The second argument is the folder that receives copies. The third names the shipped
    // pictures, which may be used in place but not written to.
    MainBackground background(&window, own, shipped);
    QSignalSpy storedPaths(&background, &MainBackground::updateiniFile);
    background.StorePending(QString(), chosen);
    QVERIFY(background.ApplyPending());
    QVERIFY(Settled(background));
    QCOMPARE(storedPaths.size(), 1);
    QCOMPARE(storedPaths.at(0).at(0).toString(), m_folders->path(stored));
    QFile file(m_folders->path(stored));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), Png(Qt::red));
    // The shipped pictures are never added to.
    QCOMPARE(QDir(shipped).entryList(QDir::Files), shippedBefore);
}

void AppearanceWindowsTest::sameNameReplacesEarlierCopy()
{
    const QString first = m_folders->writeFile(QStringLiteral("a/pic.png"), Png(Qt::red));
    const QString second = m_folders->writeFile(QStringLiteral("b/pic.png"), Png(Qt::blue));
    QWidget window;
    window.resize(300, 200);
    MainBackground background(&window, m_folders->programDir() + QStringLiteral("/image"));
    background.StorePending(QString(), first);
    QVERIFY(background.ApplyPending());
    // The first copy must have ended before the second is started, so that the second really meets
    // an existing file of the same name.
    QVERIFY(Settled(background));
    background.StorePending(QString(), second);
    QVERIFY(background.ApplyPending());
    QVERIFY(Settled(background));
    QFile copy(m_folders->programDir() + QStringLiteral("/image/pic.png"));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), Png(Qt::blue));
    // Exactly one file remains: the second picture overwrote the first and was not saved beside it
    // under a changed name.
    QCOMPARE(QDir(m_folders->programDir() + QStringLiteral("/image")).entryList(QDir::Files).size(), 1);
}

void AppearanceWindowsTest::unreadableOrUncopiedPictureChangesNothing_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("imageFolder");
    QTest::newRow("not a picture") << QByteArray("plain text") << QStringLiteral("fake.png") << true;
    QTest::newRow("not an animation") << QByteArray("GIF89a but broken") << QStringLiteral("fake.gif") << true;
    QTest::newRow("missing file") << QByteArray() << QStringLiteral("missing.png") << true;
    // The picture itself is fine here; the folder for the copy is missing, so the copy is what
    // fails.
    QTest::newRow("image folder missing") << Png(Qt::blue) << QStringLiteral("blue.png") << false;
}

void AppearanceWindowsTest::unreadableOrUncopiedPictureChangesNothing()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, name);
    QFETCH(bool, imageFolder);
    // Empty content stands for a file that does not exist: the path is built but nothing is
    // written there.
    const QString picture = content.isEmpty() ? m_folders->path(QStringLiteral("own/") + name)
                                              : m_folders->writeFile(QStringLiteral("own/") + name, content);
    const QString red = m_folders->writeFile(QStringLiteral("own/red.png"), Png(Qt::red));
    if (!imageFolder)
        QVERIFY(QDir(m_folders->programDir() + QStringLiteral("/image")).removeRecursively());
    QWidget window;
    window.resize(300, 200);
    MainBackground background(&window, m_folders->programDir() + QStringLiteral("/image"));
    // Puts a red picture in use first. It is the state that has to survive each failure, and the
    // checks at the end compare against it.
    background.ShowStored(red, QString());
    QSignalSpy stored(&background, &MainBackground::updateiniFile);
    QSignalSpy original(&background, &MainBackground::updateOriginalpath);
    QSignalSpy failed(&background, &MainBackground::applyFailed);

    // Refused at once (it cannot be read), or once its copy or its first frame failed on the copy's thread.
    background.StorePending(QString(), picture);
    const bool refusedAtOnce = !background.ApplyPending();
    QVERIFY(Settled(background));
    // A failure is reported in one of two ways, never both. Either ApplyPending returns false and
    // no signal follows, or it returns true and applyFailed comes exactly once later.
    QCOMPARE(failed.size(), refusedAtOnce ? 0 : 1);
    // Says which way each row takes. fake.png and missing.png are refused at once; fake.gif and
    // blue.png are accepted first and fail while the copy or the first frame is being made.
    QCOMPARE(refusedAtOnce, name != QLatin1String("blue.png") && name != QLatin1String("fake.gif"));
    QCOMPARE(stored.size(), 0);
    QCOMPARE(original.size(), 0);
    QCOMPARE(background.imagepath(), red);
    QVERIFY(!background.BKIsGif());
    QCOMPARE(ShownColour(background.bkLabel()), QColor(Qt::red));
    // No file may be left in the image folder under the refused name, not even for fake.gif, whose
    // failure comes after the work has started.
    QVERIFY(!QFile::exists(m_folders->programDir() + QStringLiteral("/image/") + name));
}

void AppearanceWindowsTest::previewsReturnToBackgroundInUse()
{
    const QString red = m_folders->writeFile(QStringLiteral("own/red.png"), Png(Qt::red));
    const QString blue = m_folders->writeFile(QStringLiteral("own/blue.png"), Png(Qt::blue));
    const QString broken = m_folders->writeFile(QStringLiteral("own/broken.png"), "not a picture");
    QWidget window;
    window.resize(300, 200);
    MainBackground background(&window, m_folders->programDir() + QStringLiteral("/image"));
    background.ShowStored(red, QString());

    background.StorePending(QString(), blue);
    background.PreviewPending();
    // Checked without waiting, so the preview of a still picture is on the label when
    // PreviewPending returns.
    QCOMPARE(ShownColour(background.bkLabel()), QColor(Qt::blue));
    // A resize while previewing shows the background in use again.
    window.resize(320, 220);
    background.FollowWindowSize();
    QCOMPARE(ShownColour(background.bkLabel()), QColor(Qt::red));
    QCOMPARE(background.bkLabel()->size(), QSize(320, 220));

    // Works without a new StorePending: the resize ended the preview but kept the pending choice.
    background.PreviewPending();
    background.ReturnToApplied();
    QCOMPARE(ShownColour(background.bkLabel()), QColor(Qt::red));

    // A picture that cannot be read is never previewed: the background in use stays.
    background.StorePending(QString(), broken);
    background.PreviewPending();
    QCOMPARE(ShownColour(background.bkLabel()), QColor(Qt::red));

    // An applied tile is what the return shows, whatever the custom path.
    background.StorePending(QStringLiteral(":/Image/P2.jpg"), QString());
    QVERIFY(background.ApplyPending());
    background.StorePending(QString(), blue);
    background.PreviewPending();
    background.ReturnToApplied();
    QCOMPARE(background.appliedColor(), QStringLiteral(":/Image/P2.jpg"));
    // The tile is a photograph-like resource with no single colour to expect, so the test can just
    // rule out the previewed blue.
    QVERIFY(ShownColour(background.bkLabel()) != QColor(Qt::blue));
}

void AppearanceWindowsTest::animationInUseSurvivesStillPreview()
{
    const QString gif = m_folders->writeFile(QStringLiteral("own/anim.gif"), TwoFrameGif());
    const QString blue = m_folders->writeFile(QStringLiteral("own/blue.png"), Png(Qt::blue));
    QWidget window;
    window.resize(300, 200);
    MainBackground background(&window, m_folders->programDir() + QStringLiteral("/image"));
    background.ShowStored(QString(), QString());
    background.StorePending(QString(), gif);
    QVERIFY(background.ApplyPending());
    QVERIFY(Settled(background));

    // Preview a still picture, close the chooser, resize: the animation in use keeps playing.
    background.StorePending(QString(), blue);
    background.PreviewPending();
    // The still preview covered the label for a moment. Returning must bring back the movie
    // itself, which is why its file, state and size are checked after the resize.
    background.ReturnToApplied();
    window.resize(400, 260);
    background.FollowWindowSize();
    QVERIFY(background.BKIsGif());
    QCOMPARE(background.bkMovie()->fileName(), gif);
    QCOMPARE(background.bkMovie()->state(), BackgroundAnimation::Running);
    QCOMPARE(background.bkMovie()->scaledSize(), QSize(400, 260));
    // The label takes the new size with the next frame, which arrives through the event loop, so
    // the check is repeated until it holds.
    QTRY_COMPARE(background.bkLabel()->pixmap(Qt::ReturnByValue).size(), QSize(400, 260));
}

// ---- language, version and update windows ----

void AppearanceWindowsTest::languageBoxesKeepOneTicked()
{
    LanguageChangeUI window;
    QCheckBox* chinese = window.getCheckBox(0);
    QCheckBox* english = window.getCheckBox(1);
    QVERIFY(chinese->isChecked() && !english->isChecked());
    QCOMPARE(window.titleBar()->getLabel(1)->text(), QStringLiteral("语言切换"));
    QCOMPARE(window.getPushButton(0)->text(), QStringLiteral("确认"));
    QCOMPARE(window.size(), QSize(300, 240));
    window.show();
    // A click on the ticked box moves the choice to the other one, and back.
    QTest::mouseClick(chinese, Qt::LeftButton);
    QVERIFY(!chinese->isChecked() && english->isChecked());
    QTest::mouseClick(chinese, Qt::LeftButton);
    QVERIFY(chinese->isChecked() && !english->isChecked());
    QTest::mouseClick(english, Qt::LeftButton);
    QVERIFY(!chinese->isChecked() && english->isChecked());
    QTest::mouseClick(english, Qt::LeftButton);
    QVERIFY(chinese->isChecked() && !english->isChecked());
}

void AppearanceWindowsTest::versionWindowLayout_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QSize>("button");
    QTest::newRow("96 dpi") << 1.0 << QSize(500, 440) << QSize(100, 50);
    // Window and button grow with the scale: 500 x 440 times 1.5 is 750 x 660, and 100 x 50
    // becomes 150 x 75.
    QTest::newRow("144 dpi") << 1.5 << QSize(750, 660) << QSize(150, 75);
}

void AppearanceWindowsTest::versionWindowLayout()
{
    QFETCH(double, scale);
    QFETCH(QSize, window);
    QFETCH(QSize, button);
    // Must come before the window is built, because the sizes are checked straight after
    // construction. It lasts until the end of the function, and so outlives the window.
    ScaleOverride override(scale);
    Version version;
    QCOMPARE(version.size(), window);
    QCOMPARE(version.getPushButton(0)->size(), button);
    QCOMPARE(version.getLabel(0)->size(), QSize(110, 110)); // the logo keeps its size
    // The number is written out here, so this line has to change together with the version the
    // window shows.
    QCOMPARE(version.getLineEdit(0)->text(), QStringLiteral("V1.1.3"));
    QVERIFY(version.getLineEdit(0)->isReadOnly() && version.getLineEdit(1)->isReadOnly());
    QCOMPARE(version.getLabel(3)->text(), QStringLiteral("当前版本:"));
    QCOMPARE(version.titleBar()->getLabel(1)->text(), QStringLiteral("软件版本"));
    // One index beyond those in use must give null for labels, line edits and buttons alike, not a
    // read past the end.
    QCOMPARE(version.getLabel(5), nullptr);
    QCOMPARE(version.getLineEdit(2), nullptr);
    QCOMPARE(version.getPushButton(1), nullptr);
}

void AppearanceWindowsTest::updatePromptLayout_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QPoint>("prompt");
    QTest::newRow("96 dpi") << 1.0 << QSize(400, 500) << QPoint(50, 60);
    // Position and size scale alike: the prompt at (50, 60) moves to (75, 90), and the 400 x 500
    // window becomes 600 x 750.
    QTest::newRow("144 dpi") << 1.5 << QSize(600, 750) << QPoint(75, 90);
}

void AppearanceWindowsTest::updatePromptLayout()
{
    QFETCH(double, scale);
    QFETCH(QSize, window);
    QFETCH(QPoint, prompt);
    ScaleOverride override(scale);
    UpdateSoftware dialog;
    QCOMPARE(dialog.size(), window);
    QCOMPARE(dialog.promptLabel()->pos(), prompt);
    QCOMPARE(dialog.promptLabel()->text(), QStringLiteral("有新的版本立即更新吗?"));
    QCOMPARE(dialog.quietBox()->text(), QStringLiteral("7天内不再提醒"));
    QVERIFY(!dialog.quietBox()->isChecked());
    QCOMPARE(dialog.okButton()->text(), QStringLiteral("确定"));
    QCOMPARE(dialog.cancelButton()->text(), QStringLiteral("取消"));
    dialog.show();
    // Handles the events of showing first, since geometry, mask and the first picture of the
    // background are checked next.
    QCoreApplication::processEvents();
    // The two rows share the lowest 100 pixels (at 96 dpi).
    QVERIFY(dialog.quietBox()->geometry().top() >= static_cast<int>(400 * scale));
    QVERIFY(!dialog.backgroundLabel()->movie()->currentPixmap().isNull());
    // Rounded corners: the corner pixel lies outside the window's shape.
    QVERIFY(!dialog.mask().contains(QPoint(0, 0)));
    // Guards the check above: an empty mask would leave out the corner as well, but it would also
    // leave out the centre.
    QVERIFY(dialog.mask().contains(QPoint(window.width() / 2, window.height() / 2)));
}

// ---- decisions ----

void AppearanceWindowsTest::promptDecision_data()
{
    QTest::addColumn<QString>("isTip");
    QTest::addColumn<QString>("tipTime");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<bool>("shown");
    // A fixed day is passed in as "today", so the results do not depend on the clock of the
    // machine.
    const QDate day(2024, 3, 3);
    QTest::newRow("isTip absent") << QString() << QString() << day << true;
    // With isTip at 1 the date plays no part: the same date would keep the prompt quiet if isTip
    // were 0.
    QTest::newRow("isTip 1") << QStringLiteral("1") << QStringLiteral("2024-03-03") << day << true;
    // isTip is compared as text, not as a number, so "00" does not silence the prompt even with a
    // date far ahead.
    QTest::newRow("isTip 00 is not 0") << QStringLiteral("00") << QStringLiteral("2099-01-01") << day << true;
    // The stored date is the last quiet day and is itself included. The prompt comes back on the
    // next day, 2024-03-04, as the following row shows.
    QTest::newRow("quiet, last quiet day") << QStringLiteral("0") << QStringLiteral("2024-03-03") << day << false;
    QTest::newRow("quiet, the day after")
        << QStringLiteral("0") << QStringLiteral("2024-03-03") << day.addDays(1) << true;
    QTest::newRow("quiet, no date") << QStringLiteral("0") << QString() << day << false;
    // Month 13 gives no valid date, and without one the quiet time has no end: the prompt stays
    // away even five years later, just as with an empty date.
    QTest::newRow("quiet, invalid date") << QStringLiteral("0") << QStringLiteral("2024-13-40") << day.addYears(5)
                                         << false;
}

void AppearanceWindowsTest::promptDecision()
{
    QFETCH(QString, isTip);
    QFETCH(QString, tipTime);
    QFETCH(QDate, today);
    QFETCH(bool, shown);
    QCOMPARE(UpdateRules::PromptWanted(isTip, tipTime, today), shown);
}

void AppearanceWindowsTest::quietUntilIsSevenDaysOn()
{
    // The week runs across 29 February 2024. In a year without that day the result would be 4
    // March, so the sum must be done on the calendar. The next line crosses the end of a year. The
    // text has the same form as the tipTime values above.
    QCOMPARE(UpdateRules::QuietUntil(QDate(2024, 2, 25)), QStringLiteral("2024-03-03"));
    QCOMPARE(UpdateRules::QuietUntil(QDate(2023, 12, 28)), QStringLiteral("2024-01-04"));
}

void AppearanceWindowsTest::versionNumberOfReply_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("version");
    QTest::newRow("text") << QByteArray(R"({"versionNumber":"V1.1.4"})") << true << QStringLiteral("V1.1.4");
    // The key is there but its value is not text. That is reported as present with an empty
    // version, unlike the last row, where the key is missing and no value comes back at all.
    QTest::newRow("a number") << QByteArray(R"({"versionNumber":2})") << true << QString();
    QTest::newRow("null") << QByteArray(R"({"versionNumber":null})") << true << QString();
    QTest::newRow("absent") << QByteArray(R"({"fileUrl":"/p.vnx"})") << false << QString();
}

void AppearanceWindowsTest::versionNumberOfReply()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, present);
    QFETCH(QString, version);
    // Qt's object() gives an empty object when the data is not a JSON object, so a mistyped row
    // would look like a missing key and not crash.
    const std::optional<QString> found = UpdateRules::VersionNumberOf(QJsonDocument::fromJson(data).object());
    QCOMPARE(found.has_value(), present);
    // The value may be read only when there is one; dereferencing an empty optional is undefined.
    if (present)
        QCOMPARE(*found, version);
}

// Supplies main() with an application object and runs the class. The .moc file has to be included
// below because the Q_OBJECT class is defined in a .cpp file, not in a header.
QTEST_MAIN(AppearanceWindowsTest)
#include "tst_appearance_windows.moc"
