// A second plug-in that calls itself "Vessom", to show that the registry keeps the first.
#include <quarn/PluginLister.h>
#include <quarn/PropertyAlgorithm.h>

namespace {

class Twin : public qrn::DoubleAlgorithm {
public:
  explicit Twin(const qrn::PluginContext *context) : qrn::DoubleAlgorithm(context) {}
  std::string name() const override { return "Vessom"; }
  std::string group() const override { return "Twins"; }
  // RegistryTest tells this plug-in from the real one by this answer, as both give the same name.
  std::string author() const override { return "the twin"; }
  std::string date() const override { return "02/02/2022"; }
  std::string info() const override { return "an impostor"; }
  std::string release() const override { return "9.9"; }
  std::string quarnRelease() const override { return "4.1"; }
  bool run() override { return true; }
};

class TwinFactory : public qrn::FactoryInterface {
public:
  // In this constructor body the object already is a TwinFactory, so a createPluginObject call
  // made during registration reaches the override below.
  TwinFactory() { qrn::PluginLister::registerPlugin(this); }
  qrn::Plugin *createPluginObject(qrn::PluginContext *context) override {
    return new Twin(context);
  }
};

// Its constructor runs while the loader brings the library in, so loading alone registers the
// factory.
TwinFactory TwinFactoryInitializer;

} // namespace
