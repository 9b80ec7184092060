// The category of export plug-ins.
// Compiled into every plug-in: inline code only.
#ifndef QUARN_EXPORTMODULE_H
#define QUARN_EXPORTMODULE_H

#include <string>

#include <QObject>
#include <QString>

namespace qrn {

static const std::string EXPORT_CATEGORY = QObject::trUtf8("Export", 0).toStdString();

} // namespace qrn

#endif // QUARN_EXPORTMODULE_H
