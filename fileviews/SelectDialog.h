#pragma once

#include <QStringList>
#include <QTreeWidget>
#include <QVector>
#include <QWidget>

class DropDownList;
class FolderListing;
class QLineEdit;
class QPushButton;
class QToolButton;
class VersionTitle;

// The file chooser's listing: name, modification time, type and size of a folder's entries, starting with the
// desktop folder. Its rows are filled by its own folder listing, off the GUI thread. A child of its chooser.
class DialogtoTreewidget : public QTreeWidget
{
    Q_OBJECT
public:
    DialogtoTreewidget();

    FolderListing* listing() const { return m_listing; }
    // The column widths for a width: 30, 30, 20 and 20 percent of it.
    static QVector<int> ColumnWidths(int treeWidth);

signals:
    void doubleclick(QTreeWidgetItem* item);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QStringList m_headers;
    FolderListing* m_listing;
};

// The program's own file chooser: the user picks files and folders and OK hands their full paths to the main window
// in one signal, which one decided by the index it is built with (1 sendDecompressPaths, 2 sendCompressPaths, any
// other sendSelectedPaths). A parentless, frameless, application-modal window, built once by the main window and
// then only shown and hidden; OK and Cancel bring it back to the desktop folder for its next opening. GUI thread.
class SelectDialog : public QWidget
{
    Q_OBJECT
public:
    explicit SelectDialog(int index);

    const int m_index;

    // Lists a folder in the chooser.
    void ShowDirectory(const QString& folder);
    // The platform's icon for a path, or the program's logo.
    static QIcon GetFileIcon(const QString& path);
    // Fills the drives list with every drive root and then the desktop folder.
    void FillDriveList();
    // The folder the up button goes to from the path edit's text: the parent of a folder, or the parent of the
    // folder holding a file; a root stays where it is.
    static QString FolderAbove(const QString& text);

    QLineEdit* pathEdit() const { return m_pathEdit; }
    DialogtoTreewidget* listingTree() const { return m_tree; }
    DropDownList* drivesList() const { return m_drives; }
    VersionTitle* titleBar() const { return m_titleBar; }
    QToolButton* upButton() const { return m_upButton; }
    QToolButton* drivesButton() const { return m_drivesButton; }
    // 0 "桌面", 1 "文档", 2 "此电脑".
    QToolButton* placeButton(int index) const { return m_placeButtons.value(index); }
    QPushButton* okButton() const { return m_okButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }

signals:
    void sendSelectedPaths(QVector<QString> vecSelectedPaths);
    void sendDecompressPaths(QVector<QString> vecSelectedPaths);
    void sendCompressPaths(QVector<QString> vecSelectedPaths);

private:
    void goToPlace(const QString& folder);
    void goUp();
    void toggleDrives();
    void enterDrive(const QString& text);
    void openRow(QTreeWidgetItem* row);
    void accept();
    void cancel();
    void backToDesktop();

    VersionTitle* m_titleBar;
    QLineEdit* m_pathEdit;
    QToolButton* m_upButton;
    QToolButton* m_drivesButton;
    QVector<QToolButton*> m_placeButtons;
    DialogtoTreewidget* m_tree;
    DropDownList* m_drives;
    QPushButton* m_okButton;
    QPushButton* m_cancelButton;
    QVector<QString> m_selectedPaths;
};
