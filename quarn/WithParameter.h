// WithParameter: the parameters that a plug-in declares.
// Compiled into every plug-in: inline code only.
#ifndef QUARN_WITHPARAMETER_H
#define QUARN_WITHPARAMETER_H

#include <string>
#include <vector>

#include <quarn/DataSet.h>
#include <quarn/Iterator.h>

namespace qrn {

class Graph;

enum ParameterDirection { IN_PARAM = 0, OUT_PARAM = 1, INOUT_PARAM = 2 };

/// One declared parameter: its name, value type name, help text and default value.
class ParameterDescription {
public:
  ParameterDescription() : mandatory(true), direction(IN_PARAM) {}
  ParameterDescription(const std::string &name, const std::string &type, const std::string &help,
                       const std::string &defaultValue, bool mandatory,
                       ParameterDirection direction = IN_PARAM)
      : name(name), type(type), help(help), defaultValue(defaultValue), mandatory(mandatory),
        direction(direction) {}
  const std::string &getName() const { return name; }
  const std::string &getTypeName() const { return type; }
  const std::string &getHelp() const { return help; }
  const std::string &getDefaultValue() const { return defaultValue; }
  void setDefaultValue(const std::string &value) { defaultValue = value; }
  bool isMandatory() const { return mandatory; }
  ParameterDirection getDirection() const { return direction; }

private:
  std::string name;
  std::string type;
  std::string help;
  std::string defaultValue;
  bool mandatory;
  ParameterDirection direction;
};

/// The parameters of a plug-in, in order of declaration.
class ParameterDescriptionList {
public:
  /// Declares a parameter; one of the same name replaces it.
  void add(const ParameterDescription &parameter) {
    if (ParameterDescription *known = getParameter(parameter.getName()))
      *known = parameter;
    else
      parameters.push_back(parameter);
  }
  /// The declared parameters; the caller deletes the iterator.
  Iterator<ParameterDescription> *getParameters() const {
    return stlIterator<ParameterDescription>(parameters.begin(), parameters.end());
  }
  /// The default value of name; an empty text for an unknown name.
  const std::string &getDefaultValue(const std::string &name) const {
    static const std::string none;
    for (const ParameterDescription &p : parameters)
      if (p.getName() == name)
        return p.getDefaultValue();
    return none;
  }
  /// Changes the default of a declared parameter; an unknown name is ignored.
  void setDefaultValue(const std::string &name, const std::string &value) {
    if (ParameterDescription *p = getParameter(name))
      p->setDefaultValue(value);
  }
  bool isMandatory(const std::string &name) const {
    for (const ParameterDescription &p : parameters)
      if (p.getName() == name)
        return p.isMandatory();
    return false;
  }
  /// Stores the default value text of every parameter that dataSet does not hold yet.
  void buildDefaultDataSet(DataSet &dataSet, Graph *graph = nullptr) const;
  unsigned int size() const { return static_cast<unsigned int>(parameters.size()); }

private:
  ParameterDescription *getParameter(const std::string &name) {
    for (ParameterDescription &p : parameters)
      if (p.getName() == name)
        return &p;
    return nullptr;
  }

  std::vector<ParameterDescription> parameters;
};

/// Base of the objects that declare parameters.
class WithParameter {
public:
  const ParameterDescriptionList &getParameters() const { return parameters; }

protected:
  ParameterDescriptionList parameters;
};

inline void ParameterDescriptionList::buildDefaultDataSet(DataSet &dataSet, Graph *) const {
  for (const ParameterDescription &p : parameters)
    if (!dataSet.exists(p.getName()))
      dataSet.set(p.getName(), p.getDefaultValue());
}

} // namespace qrn

#endif // QUARN_WITHPARAMETER_H
