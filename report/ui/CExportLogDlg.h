#pragma once
// "Export Log": the save-file dialog for the text report, with the report's
// character set below the file type.

#include "report/ReportViewState.h"

#include <QFileDialog>

class QComboBox;

class CExportLogDlg : public QFileDialog {
    Q_OBJECT
public:
    CExportLogDlg(QWidget* parent, const QString& proposedPath, ExportEncoding encoding);

    ExportEncoding Encoding() const;
    QComboBox* EncodingList() const { return m_encoding; }
    // The chosen file, empty when none.
    QString ChosenPath() const;

private:
    QComboBox* m_encoding = nullptr;
};
