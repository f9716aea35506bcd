#pragma once
// The inputs of one saved Liu Yao case (the case's "caseInfo", method code 1). The record and its JSON
// form belong to the server records; the cast step fills it and a reopen recasts from it.
#include <records/case_records.h>

namespace norvak::liuyao {

using LiuYaoCaseRecord = records::LiuYaoCaseRecord;

}  // namespace norvak::liuyao
