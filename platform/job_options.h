// What a print server's filter reads of its job through libcups (the filter's library alone has
// it): the job's options and the paper they ask for.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/paper.h"

namespace vellip {

// A print server's filter: the job's options as the spooler hands them over ("a=1 b='x y'"), each
// name with its value, parsed by the spooler's own rules, in its order.
using JobOptions = std::vector<std::pair<std::string, std::string>>;
JobOptions parseJobOptions(const std::string& text);
// The paper a job asks for: the page size its queue's PPD (a path; empty without one) has for it
// (the PPD's default, or what the job's media or PageSize chose), else the size that media or
// PageSize names; nothing when neither tells.
std::optional<PaperPoints> jobPaper(const std::string& ppd, const JobOptions& options);

}  // namespace vellip
