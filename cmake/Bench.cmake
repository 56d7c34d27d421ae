# Bench
