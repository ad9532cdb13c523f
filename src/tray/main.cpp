#include <QApplication>
#include <QMessageBox>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMessageBox::information(nullptr, QStringLiteral(" Kelparo V2.1"),
                             QStringLiteral("Kelparo is still being built: the tray shell is not there yet."));
    return 0;
}
