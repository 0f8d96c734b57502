#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Stands in for kvpdfdrv in the page-counting test: passes the document
# through as the printer data and says, as CUPS filters do, that it printed
# two pages of two copies each.
cat
echo "INFO: Printing page 1 of 2" >&2
echo "PAGE: 1 2" >&2
echo "PAGE: 2 2" >&2
