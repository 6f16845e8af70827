/*
 * Shows the skin chooser and turns its button clicks into a pending choice, kept in color for a
 * tile or in imagepath for a picture of the user's own; a click that fills one clears the other.
 * Each new choice goes out through sendBackground as a preview, and OnApplyClicked sends it again
 * to be applied. While that signal is handled the receiver may call RefuseApply; otherwise the
 * index in use is changed and written to the store. UndoApply takes that last step back. Hiding
 * the window ends in hideEvent, which emits ChangebkClose.
 */
#include "ChangeBackGroundUI.h"

#include "core/config/ConfigStore.h"
#include "core/platform/AppPaths.h"
#include "core/platform/FileDialogs.h"
#include "core/platform/MessageCatalogue.h"
#include "widgets/VersionTitle.h"
#include "widgets/WindowStyle.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

using WindowStyle::scaled;

namespace {

const QString TileStyle = QStringLiteral("border:none;border-radius:5px;");
const QString CustomStyle
    = QStringLiteral("border-radius:5px;color:#CCCCCC;border:2px solid #CCCCCC;background-color:#424242;");
const QString ActionStyle = QStringLiteral("border-radius:10px;color:#CCCCCC;border:2px solid #CCCCCC;");

} // namespace

const QStringList& ChangeBackGroundUI::TilePictures()
{
    // The position in this list is the tile's index, and OnApplyClicked finds the index again by
    // looking the picture up here. SelectedTilePictures has to keep the same order and length.
    static const QStringList pictures
        = {QStringLiteral(":/Image/029b3e2eede04c5e3309983aa6ae05e.jpg"), QStringLiteral(":/Image/P1.jpg"),
           QStringLiteral(":/Image/P2.jpg"), QStringLiteral(":/Image/P3.jpg")};
    return pictures;
}

const QStringList& ChangeBackGroundUI::SelectedTilePictures()
{
    static const QStringList pictures = {QStringLiteral(":/Image/OK1.jpg"), QStringLiteral(":/Image/OK2.jpg"),
                                         QStringLiteral(":/Image/OK3.jpg"), QStringLiteral(":/Image/OK4.jpg")};
    return pictures;
}

int ChangeBackGroundUI::IndexFromStored(const QString& stored)
{
    if (stored.isEmpty())
        return 0;
    bool ok = false;
    // A number is passed on without a range check: "2" gives 2 and "9" gives 9, for which MarkTile
    // marks no tile. "abc" gives 0.
    const int index = stored.toInt(&ok);
    return ok ? index : 0;
}

ChangeBackGroundUI::ChangeBackGroundUI(QWidget* parent)
    : QWidget(parent)
{
    // 1. The eight buttons; no pending choice; the store of the data folder.
    for (int key = 0; key <= 7; ++key)
        m_pushButtonMap.insert(key, new QPushButton);
    m_configPath = QDir(varnix::AppPaths::instance().dataDir()).filePath(varnix::ConfigStore::FileName());

    // 2. Scale and fonts.
    const double scale = WindowStyle::uiScale();
    const QFont tileFont = WindowStyle::Font(15);
    const QFont textFont = WindowStyle::Font(16);

    // 3. The window, its layout and the buttons' looks and texts.
    setFixedSize(scaled(500, scale), scaled(300, scale));
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setWindowIcon(QIcon(QStringLiteral(":/Logo.ico")));
    WindowStyle::ApplyDialogPalette(this);

    m_titleBar = new VersionTitle;
    m_titleBar->getLabel(VersionTitle::TitleLabel)->setText(QStringLiteral("设置-皮肤-Varnix"));

    auto* tiles = new QWidget;
    auto* tileLayout = new QHBoxLayout(tiles);
    for (int key = 0; key <= 4; ++key)
        tileLayout->addWidget(m_pushButtonMap.get(key), 0, Qt::AlignVCenter);
    auto* actions = new QWidget;
    auto* actionLayout = new QHBoxLayout(actions);
    actionLayout->setContentsMargins(scaled(30, scale), 0, scaled(30, scale), 0);
    actionLayout->addWidget(m_pushButtonMap.get(6), 0, Qt::AlignVCenter);
    actionLayout->addWidget(m_pushButtonMap.get(7), 0, Qt::AlignVCenter);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_titleBar);
    layout->addWidget(tiles, 0, Qt::AlignVCenter);
    layout->addWidget(actions);
    // "预览" is kept but never placed: every choice is previewed at once.
    m_pushButtonMap.get(5)->setParent(this);
    m_pushButtonMap.get(5)->hide();

    for (int key = 0; key <= 3; ++key) {
        QPushButton* tile = m_pushButtonMap.get(key);
        tile->setFixedSize(scaled(90, scale), scaled(70, scale));
        tile->setFont(tileFont);
        tile->setStyleSheet(TileStyle);
    }
    QPushButton* custom = m_pushButtonMap.get(4);
    custom->setFixedSize(scaled(90, scale), scaled(70, scale));
    custom->setFont(textFont);
    custom->setStyleSheet(CustomStyle);
    for (int key = 5; key <= 7; ++key) {
        QPushButton* button = m_pushButtonMap.get(key);
        button->setFixedSize(scaled(90, scale), scaled(50, scale));
        button->setFont(textFont);
        button->setStyleSheet(ActionStyle);
    }
    custom->setText(QStringLiteral("自定义"));
    m_pushButtonMap.get(5)->setText(QStringLiteral("预览"));
    m_pushButtonMap.get(6)->setText(QStringLiteral("确定"));
    m_pushButtonMap.get(7)->setText(QStringLiteral("取消"));

    // 4, 5. The tiles' pictures and the lists by tile.
    MORENPicPicture = TilePictures();
    OKPicPicture = SelectedTilePictures();
    for (int key = 0; key <= 3; ++key) {
        // Both lists have to grow before SetTileIcon runs for this key, as it looks the button up
        // in picButtons and writes to m_marked at the same index. The picture lists were filled
        // just before for the same reason.
        picButtons.append(m_pushButtonMap.get(key));
        m_marked.append(false);
        SetTileIcon(key, false);
    }

    // 6. The index in use.
    softwareSerior = 0;
    QString stored;
    ReadConfig(QStringLiteral("picXuhao"), stored);
    softwareSerior = IndexFromStored(stored);
    // With a stored 4, a custom picture, no tile matches and all four show their plain picture.
    MarkTile(softwareSerior);

    // 7. The buttons' actions.
    for (int key = 0; key <= 3; ++key)
        connect(m_pushButtonMap.get(key), &QPushButton::clicked, this, [this, key]() { OnTileClicked(key); });
    connect(custom, &QPushButton::clicked, this, &ChangeBackGroundUI::OnCustomClicked);
    connect(m_pushButtonMap.get(5), &QPushButton::clicked, this, &ChangeBackGroundUI::OnPreviewClicked);
    connect(m_pushButtonMap.get(6), &QPushButton::clicked, this, &ChangeBackGroundUI::OnApplyClicked);
    connect(m_pushButtonMap.get(7), &QPushButton::clicked, this, &ChangeBackGroundUI::OnCancelClicked);
}

void ChangeBackGroundUI::SetTileIcon(int index, bool marked)
{
    // value gives null for an index outside the list, and the return below then guards the at
    // calls and the write to m_marked, which need a valid index. The icon takes the tile's whole
    // area, so the button must have its fixed size by now.
    QPushButton* tile = picButtons.value(index);
    if (!tile)
        return;
    tile->setIcon(QIcon(marked ? OKPicPicture.at(index) : MORENPicPicture.at(index)));
    tile->setIconSize(tile->size());
    m_marked[index] = marked;
}

void ChangeBackGroundUI::MarkTile(int index)
{
    for (int i = 0; i < picButtons.size(); ++i)
        SetTileIcon(i, i == index);
}

bool ChangeBackGroundUI::tileMarked(int index) const
{
    return m_marked.value(index, false);
}

void ChangeBackGroundUI::OnTileClicked(int index)
{
    // The picture's path serves as the choice itself, and the index is worked out from it again
    // when the choice is applied. Nothing is stored here.
    color = MORENPicPicture.at(index);
    imagepath.clear();
    MarkTile(index);
    emit sendBackground(color, imagepath, false);
}

QList<varnix::FileDialogPlace> ChangeBackGroundUI::PicturePlaces()
{
    const varnix::AppPaths& paths = varnix::AppPaths::instance();
    // Both paths are cleaned so that the comparison below sees one folder as one: a trailing slash
    // or a doubled separator would otherwise make them differ and list the folder twice.
    const QString own = QDir::cleanPath(paths.userPictureDir());
    const QString shipped = QDir::cleanPath(paths.shippedPictureDir());
    QList<varnix::FileDialogPlace> places {{own, QStringLiteral("我的皮肤")}};
    if (shipped != own)
        places.append({shipped, QStringLiteral("自带皮肤")});
    return places;
}

QString ChangeBackGroundUI::PictureStartFolder()
{
    return varnix::UserFolderOrHome(QStandardPaths::PicturesLocation);
}

void ChangeBackGroundUI::OnCustomClicked()
{
    // The dialog opens among the person's pictures; the pictures chosen before and the shipped ones are offered
    // beside it.
    const QString path = varnix::GetOpenFileName(
        this, QStringLiteral("Open Image"), PictureStartFolder(),
        QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp *.jfif *.webp *.gif)"), PicturePlaces());
    // A cancelled dialog returns an empty path, and the pending choice made before it stays as it
    // is.
    if (path.isEmpty())
        return;
    imagepath = path;
    color.clear();
    emit sendBackground(color, imagepath, false);
}

void ChangeBackGroundUI::OnPreviewClicked()
{
    if (color.isEmpty() && imagepath.isEmpty()) {
        varnix::ShowBox(varnix::Box::ChooseSkin);
        return;
    }
    emit sendBackground(color, imagepath, false);
}

void ChangeBackGroundUI::OnApplyClicked()
{
    if (color.isEmpty() && imagepath.isEmpty()) {
        hide();
        return;
    }
    // The flag is cleared before the signal and tested right after it, so RefuseApply has to be
    // called while the signal is being handled, by a directly connected slot; from a queued one it
    // would come too late. The index is saved first because UndoApply may need it after this
    // method has returned.
    m_applyRefused = false;
    m_indexBeforeApply = softwareSerior;
    emit sendBackground(color, imagepath, true);
    if (m_applyRefused) {
        // The main window kept the background in use; so does the index.
        m_applyRefused = false;
        hide();
        return;
    }
    // A tile is found by its position in the list, so the third picture gives 2. A picture that is
    // not in the list leaves the index unchanged.
    if (!color.isEmpty()) {
        imagepath.clear();
        const int index = MORENPicPicture.indexOf(color);
        if (index >= 0)
            softwareSerior = index;
    } else {
        color.clear();
        softwareSerior = 4;
    }
    WriteConfig(QStringLiteral("picXuhao"), QString::number(softwareSerior));
    hide();
}

// Goes back one step only, to the index saved by the latest OnApplyClicked that had a choice to
// send. The tile marks and the pending choice are not touched.
void ChangeBackGroundUI::UndoApply()
{
    softwareSerior = m_indexBeforeApply;
    WriteConfig(QStringLiteral("picXuhao"), QString::number(softwareSerior));
}

void ChangeBackGroundUI::OnCancelClicked()
{
    // Dropping the choice sends no signal of its own; the receiver learns of the cancel through
    // ChangebkClose, which hiding the window brings about.
    color.clear();
    imagepath.clear();
    hide();
}

void ChangeBackGroundUI::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A minimise hides the window without its hidden state; only a real hiding returns the main window.
    if (isHidden())
        emit ChangebkClose();
}

void ChangeBackGroundUI::WriteConfig(const QString& key, const QString& value) const
{
    varnix::ConfigStore(m_configPath).write(key, value);
}

QString ChangeBackGroundUI::ReadConfig(const QString& key, QString& out) const
{
    out.clear();
    // The value is given both through out and as the result, and a store object is made for this
    // one access, as in WriteConfig.
    out = varnix::ConfigStore(m_configPath).read(key);
    return out;
}
