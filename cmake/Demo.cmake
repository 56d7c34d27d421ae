# Demo
