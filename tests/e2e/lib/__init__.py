"""Vantorel's end-to-end test library; tests/e2e/README.md describes it."""
