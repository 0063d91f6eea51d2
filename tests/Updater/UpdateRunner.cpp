// Updates CLIENT from SHARE with every "*.dat" file at two levels, for the test that kills
// an update at random moments.
#include "ClientUpdateUtils.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    const Zelkan::TXMLElement description = Zelkan::LoadFromXML(
        QStringLiteral("<R><RESOURCE><RESOURCE NAME=\"DATA\"><ITEM><ITEM PATH=\"*.dat\"/><ITEM PATH=\"sub\\*.dat\"/>"
                       "</ITEM></RESOURCE></RESOURCE></R>"),
        true);
    try {
        Zelkan::UpdateFromShare(
            { "DATA" }, description, QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
