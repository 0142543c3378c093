# Sourced by the package tests: a test whose tool is not installed is skipped (exit status 77,
# which ctest reports as skipped) and says so. CI (CI=true) installs every tool the tests use,
# so there a missing tool fails the test instead.
#   missing_tool TOOL PACKAGE
missing_tool() {
    if [ "${CI:-}" = true ]; then
        echo "FAIL: $1 is not installed (Debian package $2), though CI installs it"
        exit 1
    fi
    echo "SKIP: $1 is not installed (Debian package $2)"
    exit 77
}
