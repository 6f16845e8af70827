#pragma once

#include "core/platform/FileDialogs.h"
#include "widgets/WidgetMap.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QPushButton;
class VersionTitle;

// The skin chooser: four built-in tiles and a picture of the user's own ("自定义"), previewed on the main window at
// once and applied by "确定". It only records the pending choice and reports it through sendBackground; the main
// window shows, copies and stores the background. It keeps the index of the background in use as `picXuhao` in the
// configuration store. Made once by the main window without a parent and kept for the run; GUI thread only.
class ChangeBackGroundUI : public QWidget
{
    Q_OBJECT

public:
    // The tile pictures and their selected-state pictures, by tile index.
    static const QStringList& TilePictures();
    static const QStringList& SelectedTilePictures();
    // The index in use that a stored `picXuhao` stands for: 0 when absent or not a number.
    static int IndexFromStored(const QString& stored);
    // The folders the custom picture's dialog offers in its side bar, each under a name that tells it from the
    // other: the user's own pictures ("我的皮肤"), then the shipped ones ("自带皮肤"); one folder, the user's,
    // where both are the same.
    static QList<varnix::FileDialogPlace> PicturePlaces();
    // Where the custom picture's dialog opens: the user's pictures folder, or the home folder when there is none.
    static QString PictureStartFolder();

    explicit ChangeBackGroundUI(QWidget* parent = nullptr);

    // Buttons 0-3 the tiles, 4 "自定义", 5 "预览" (not placed), 6 "确定", 7 "取消"; null for another key.
    enum PushButtonKey { FirstTile = 0, CustomButton = 4, PreviewButton = 5, ApplyButton = 6, CancelButton = 7 };
    QPushButton* getPushButton(int key) const { return m_pushButtonMap.get(key); }
    VersionTitle* titleBar() const { return m_titleBar; }

    // Marks tile `index` (its selected-state picture) and unmarks the others; an index outside 0-3 marks none.
    void MarkTile(int index);
    // Whether tile i shows its selected-state picture.
    bool tileMarked(int index) const;

    // Called by the receiver of an applying sendBackground that could not apply the choice: the index in use and
    // the stored `picXuhao` stay as they are.
    void RefuseApply() { m_applyRefused = true; }
    // Called when the last choice applied failed after all (its picture could not be copied): the index in use and
    // the stored `picXuhao` go back to what they were before it.
    void UndoApply();

    QString color; // tile picture of the pending choice; empty for a custom picture or none
    QString imagepath; // custom picture of the pending choice; empty for a tile or none
    int softwareSerior = 0; // the background in use: 0-3 a tile, 4 a custom picture
    QStringList MORENPicPicture;
    QStringList OKPicPicture;
    QList<QPushButton*> picButtons;

signals:
    // The pending choice (tile picture, custom picture) and whether to apply it (true) or only preview it.
    void sendBackground(QString color, QString imagepath, bool apply);
    // The chooser has been hidden (by the program or its close button); not sent for a minimise.
    void ChangebkClose();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void OnTileClicked(int index);
    void OnCustomClicked();
    void OnPreviewClicked();
    void OnApplyClicked();
    void OnCancelClicked();
    void SetTileIcon(int index, bool marked);

    void WriteConfig(const QString& key, const QString& value) const;
    QString ReadConfig(const QString& key, QString& out) const;

    VersionTitle* m_titleBar = nullptr;
    QString m_configPath;
    QList<bool> m_marked;
    bool m_applyRefused = false;
    int m_indexBeforeApply = 0;
    WidgetMap<QPushButton> m_pushButtonMap;
};
