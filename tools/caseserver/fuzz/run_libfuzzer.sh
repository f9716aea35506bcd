#!/usr/bin/env bash
# Builds the case server's request handling with clang's libFuzzer (address and undefined-behaviour
# sanitizers) and runs it for a while (default 120 s). Inputs may be up to 2 MB, enough for a quarter
# of a million levels of nesting; the corpus starts from one valid body per route and one deep one.
# usage: tools/caseserver/fuzz/run_libfuzzer.sh [out-dir] [seconds] [libFuzzer options, e.g. -seed=1]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
records=$(cd "$here/../../records" && pwd)
out=${1:-/tmp/caseserver_fuzz}
secs=${2:-120}
mkdir -p "$out/corpus"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -I"$here/src" -I"$records/include" \
  $(pkg-config --cflags cpp-httplib) \
  "$here"/fuzz/server_fuzz.cpp "$here"/src/case_store.cpp "$here"/src/server.cpp "$here"/src/guarded_server.cpp "$here"/src/throttle.cpp \
  "$here"/src/stored_json.cpp "$records"/src/json_read.cpp "$records"/src/case_records.cpp "$records"/src/case_list.cpp \
  "$records"/src/user_info.cpp "$records"/src/envelope.cpp "$records"/src/account_text.cpp \
  "$records"/src/stored_cipher.cpp \
  $(pkg-config --libs cpp-httplib) -lssl -lcrypto -lsqlite3 -pthread -o "$out/caseserver_fuzz"
seed() { printf '%s' "$2" > "$out/corpus/seed-$1"; }
seed list '{"createdTm":2,"pageNo":1,"pageSize":10,"dataType":2,"wenShi":"问"}'
seed insert '{"dataType":2,"wenShi":"问","duanYu":"断","caseInfo":{"id":0,"dry":[1,2],"shi":"","time":1}}'
seed login '{"password":"abc12345","email":"someone@example.com"}'
seed code '{"email":"someone@example.com","emailEn":"AAAA","optType":1}'
seed delete '{"caseIds":[1,2,3]}'
{ printf '{"dataType":2,"caseInfo":'; printf '{"a":%.0s' $(seq 70000); printf 1; printf '}%.0s' $(seq 70001); } \
  > "$out/corpus/seed-deep"
"$out/caseserver_fuzz" -max_total_time="$secs" -max_len=2000000 -rss_limit_mb=4096 "${@:3}" "$out/corpus"
