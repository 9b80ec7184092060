// The category of import plug-ins.
// Compiled into every plug-in: inline code only.
#ifndef QUARN_IMPORTMODULE_H
#define QUARN_IMPORTMODULE_H

#include <string>

#include <QObject>
#include <QString>

namespace qrn {

static const std::string IMPORT_CATEGORY = QObject::trUtf8("Import", 0).toStdString();

} // namespace qrn

#endif // QUARN_IMPORTMODULE_H
