#pragma once
// Building the console's pages: escaping, the page frame, forms and the SVG bar chart.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace server::console::html {

// Text for element content and attribute values (both quoted with ").
std::string escape(std::string_view text);
// A query component: letters, digits and -._~ kept, everything else %XX.
std::string url_component(std::string_view text);

// The whole page: head, navigation (with the sign-out form when `csrf` is set) and `body`.
std::string page(std::string_view title, std::string_view active_nav, std::string_view body, std::string_view csrf);

// A POST form of one button; hidden fields carry `fields` and the CSRF token. A danger button
// asks first: `confirm`, or its label with a question mark.
std::string button_form(std::string_view action, std::string_view label, std::string_view csrf,
                        const std::vector<std::pair<std::string, std::string>>& fields, bool danger = false,
                        std::string_view confirm = {});

struct Bar {
  std::string label;  // shown under some bars and in the tooltip
  double value = 0;
};
// Vertical bars scaled to the largest value, with its value on the axis.
std::string bar_chart(const std::vector<Bar>& bars, std::string_view caption, std::string_view unit);

extern const std::string_view kStyle;   // served as /console.css
extern const std::string_view kScript;  // served as /console.js

}  // namespace server::console::html
