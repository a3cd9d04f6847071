# Reads a Prometheus text exposition with the format's own parser (Debian's python3-prometheus-client,
# not the bridge's code) and prints each sample as NAME TYPE {LABELS} VALUE, one a line, labels
# sorted; exits 1 with the parser's complaint when the text is not in the format.
import sys

from prometheus_client.parser import text_string_to_metric_families

try:
    with open(sys.argv[1], encoding="utf-8") as text:
        families = list(text_string_to_metric_families(text.read()))
except Exception as error:  # the parser raises ValueError and others for text not in the format
    print("not the text format:", error)
    sys.exit(1)
for family in families:
    for sample in family.samples:
        labels = ",".join(f"{k}={v}" for k, v in sorted(sample.labels.items()))
        print(f"{sample.name} {family.type} {{{labels}}} {sample.value:g}")
