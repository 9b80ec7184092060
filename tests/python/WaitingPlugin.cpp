// Waiting: a metric plug-in that holds the run until told to go on, so that a test can
// interrupt what waits behind it. Its run() creates the file QUARN_TEST_WAIT/entered, then
// waits for QUARN_TEST_WAIT/release (at most two minutes) and gives every node 0.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <quarn/DoubleProperty.h>
#include <quarn/PluginLister.h>
#include <quarn/PropertyAlgorithm.h>

namespace {

bool exists(const std::string &path) {
  return std::ifstream(path).good();
}

class Waiting : public qrn::DoubleAlgorithm {
public:
  explicit Waiting(const qrn::PluginContext *context) : qrn::DoubleAlgorithm(context) {}
  std::string name() const override { return "Waiting"; }
  std::string group() const override { return "Tests"; }
  std::string author() const override { return "the tests"; }
  std::string date() const override { return "25/12/2026"; }
  std::string info() const override { return "waits until released"; }
  std::string release() const override { return "1.0"; }
  std::string quarnRelease() const override { return "4.1"; }
  bool run() override {
    const char *folder = std::getenv("QUARN_TEST_WAIT");
    if (folder != nullptr) {
      std::ofstream(std::string(folder) + "/entered").put('\n');
      const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
      while (!exists(std::string(folder) + "/release") && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    result->setAllNodeValue(0.0);
    return true;
  }
};

class WaitingFactory : public qrn::FactoryInterface {
public:
  WaitingFactory() { qrn::PluginLister::registerPlugin(this); }
  qrn::Plugin *createPluginObject(qrn::PluginContext *context) override {
    return new Waiting(context);
  }
};

WaitingFactory WaitingFactoryInitializer;

} // namespace
