// The page of quarn-run's HTML report, its styles and scripts inlined at build time.
#ifndef QUARN_RUN_REPORTPAGE_H
#define QUARN_RUN_REPORTPAGE_H

#include <string_view>

namespace qrun {

/// The whole page, with these markers where the report's own parts go, in this order:
/// <!--@quarn:title@-->, <!--@quarn:drawing@-->, <!--@quarn:gantt@-->, <!--@quarn:data@-->.
std::string_view reportPage();

} // namespace qrun

#endif // QUARN_RUN_REPORTPAGE_H
