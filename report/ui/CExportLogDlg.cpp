/*
 * Sets up Qt's own save dialog for a text report and adds a list for the character set below its
 * other rows. The caller reads Encoding() and ChosenPath() after the dialog has closed; nothing is
 * written here.
 */
#include "report/ui/CExportLogDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>

CExportLogDlg::CExportLogDlg(QWidget* parent, const QString& proposedPath, ExportEncoding encoding)
    : QFileDialog(parent, QStringLiteral("Export Log")) {
    // Our own dialog: the platform's cannot hold the encoding list.
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile also accepts a name that does not exist yet.
    setFileMode(QFileDialog::AnyFile);
    setNameFilter(QStringLiteral("Ascii Log (*.txt)"));
    // A name typed without an extension gets one: "log" becomes "log.txt".
    setDefaultSuffix(QStringLiteral("txt"));
    if (!proposedPath.isEmpty())
        selectFile(proposedPath);

    m_encoding = new QComboBox(this);
    m_encoding->setObjectName(QStringLiteral("encoding"));
    // Windows-1252 first: the authorities' tools and stored reports expect it.
    m_encoding->addItem(QStringLiteral("Windows-1252"), static_cast<int>(ExportEncoding::Windows1252));
    m_encoding->addItem(QStringLiteral("UTF-8"), static_cast<int>(ExportEncoding::Utf8));
    // The index follows the order in which the items were added above; change both together.
    m_encoding->setCurrentIndex(encoding == ExportEncoding::Utf8 ? 1 : 0);
    // Relies on Qt's dialog being laid out as a grid. If it is not, the list keeps its preset
    // choice for Encoding() but gets no place in the layout.
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
        // The row count is the index of the first free row.
        const int row = grid->rowCount();
        auto* label = new QLabel(QStringLiteral("&Encoding:"), this);
        label->setBuddy(m_encoding);
        grid->addWidget(label, row, 0);
        grid->addWidget(m_encoding, row, 1);
    }
}

// Goes by the item's data, not by its position or text.
ExportEncoding CExportLogDlg::Encoding() const {
    return m_encoding->currentData().toInt() == static_cast<int>(ExportEncoding::Utf8) ? ExportEncoding::Utf8
                                                                                        : ExportEncoding::Windows1252;
}

QString CExportLogDlg::ChosenPath() const {
    const QStringList files = selectedFiles();
    return files.isEmpty() ? QString() : files.front();
}
