#pragma once

#include "widgets/WidgetMap.h"

#include <QWidget>

class QLabel;
class QProgressBar;

// The main window's status line: size and counts of the selection, the progress bar of a running operation and
// the network icon. The bar's value 100 means that no archive operation runs. A child of the main window; written
// on the GUI thread only (workers post their progress there).
class BottomDate : public QWidget
{
    Q_OBJECT

public:
    explicit BottomDate(QWidget* parent);

    // Labels 0 to 7: "大小:", size, "KB", "共", files, "个文件和", folders, "个文件夹"; 8 the network icon.
    enum LabelKey {
        SizeCaption = 0,
        SizeLabel = 1,
        TotalCaption = 3,
        FilesLabel = 4,
        FilesCaption = 5,
        FoldersLabel = 6,
        FoldersCaption = 7,
        NetworkIcon = 8,
    };
    enum ProgressBarKey { Bar = 0 };
    QLabel* getLabel(int key) const { return m_labelMap.get(key); }
    // Bar 0, range 0 to 100, 100 when idle; null for another key.
    QProgressBar* getProgressBar(int key) const { return m_progressBarMap.get(key); }

signals:
    // A left press on the bar's free area or on a label.
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    WidgetMap<QLabel> m_labelMap;
    WidgetMap<QProgressBar> m_progressBarMap;
};
