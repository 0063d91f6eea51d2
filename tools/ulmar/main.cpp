/*
 * Entry point that passes the arguments to RunUlmar and exits with its code.
 */
#include "Ulmar.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // mid(1) drops the program name, which RunUlmar must not receive.
    return RunUlmar(app.arguments().mid(1));
}
