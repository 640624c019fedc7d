/*
 * Builds the console's HTML as strings: the page frame, one-button forms, an SVG bar chart, and
 * the stylesheet and script that go with them. Callers make the body from the smaller pieces and
 * pass it to page(), which wraps it with the header and navigation. Text is escaped where it
 * enters the markup, except the body, which is taken as finished HTML. Markup, stylesheet and
 * script are tied by class and attribute names, so a rename has to be made in all of them. Nothing
 * here keeps state between calls.
 */
#include "server/console/html.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace server::console::html {

// Covers both text and quoted attribute values, since both kinds of quote are replaced; an
// unquoted attribute would still break at a space. Apply it exactly once: a second pass turns
// "&lt;" into "&amp;lt;". Bytes of UTF-8 characters pass through unchanged.
std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += ch;
    }
  }
  return out;
}

// Encodes byte by byte, so "a/b é" in UTF-8 becomes "a%2Fb%20%C3%A9". It is meant for a single
// path segment or query value; a whole URL would lose its slashes and question mark.
std::string url_component(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, because a negative char would be invalid for isalnum and would give a negative index
  // into kHex.
  for (unsigned char ch : text) {
    if (std::isalnum(ch) != 0 || ch == '-' || ch == '.' || ch == '_' || ch == '~') {
      out += static_cast<char>(ch);
    } else {
      out += '%';
      out += kHex[ch >> 4];
      out += kHex[ch & 15];
    }
  }
  return out;
}

// `title` is escaped here, but `body` goes in as it is, so whoever builds it must already have
// escaped the data inside. `active_nav` is compared with the link's label, such as "Ads", not with
// its path; a value that matches no label highlights nothing.
std::string page(std::string_view title, std::string_view active_nav, std::string_view body, std::string_view csrf) {
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<title>" + escape(title) + " · bongaro console</title>"
      "<link rel=\"stylesheet\" href=\"/console.css\"><script src=\"/console.js\" defer></script></head><body>"
      "<header><span class=\"brand\">bongaro console</span>";
  // An empty token stands for a page without a session: the navigation and the sign-out button,
  // whose form needs the token, are both left out.
  if (!csrf.empty()) {
    out += "<nav>";
    const std::pair<const char*, const char*> links[] = {
        {"/", "Overview"}, {"/ranking", "Ranking"}, {"/versions", "Versions"}, {"/ads", "Ads"}};
    for (const auto& [href, label] : links) {
      out += std::string("<a href=\"") + href + "\"" + (active_nav == label ? " class=\"active\"" : "") + ">" + label +
             "</a>";
    }
    out += "</nav>" + button_form("/logout", "Sign out", csrf, {});
  }
  out += "</header><main><h1>" + escape(title) + "</h1>";
  out += body;
  out += "</main></body></html>\n";
  return out;
}

// A form rather than a link, so the action is sent as a POST with the token in its body. The
// fields travel as hidden inputs, with names and values escaped, so callers pass them raw.
std::string button_form(std::string_view action, std::string_view label, std::string_view csrf,
                        const std::vector<std::pair<std::string, std::string>>& fields, bool danger,
                        std::string_view confirm) {
  std::string out = "<form method=\"post\" action=\"" + escape(action) + "\" class=\"inline\"";
  // kScript looks for this attribute and asks its text before submitting. Without a `confirm` text
  // the label becomes the question, "Delete" giving "Delete?". `confirm` has no effect unless
  // `danger` is set.
  if (danger) out += " data-confirm=\"" + (confirm.empty() ? escape(label) + "?" : escape(confirm)) + "\"";
  out += "><input type=\"hidden\" name=\"csrf\" value=\"" + escape(csrf) + "\">";
  for (const auto& [name, value] : fields) {
    out += "<input type=\"hidden\" name=\"" + escape(name) + "\" value=\"" + escape(value) + "\">";
  }
  out += std::string("<button type=\"submit\"") + (danger ? " class=\"danger\"" : "") + ">" + escape(label) +
         "</button></form>";
  return out;
}

namespace {

// Whole values print without decimals and others with two: 152 gives "152", 12.5 gives "12.50".
// The small tolerance lets results such as 2.9999999999 from the chart's arithmetic print as "3".
std::string number(double value) {
  char buffer[32];
  if (std::fabs(value - std::round(value)) < 1e-9) {
    std::snprintf(buffer, sizeof buffer, "%.0f", value);
  } else {
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
  }
  return buffer;
}

}  // namespace

// Scales the bars so that the highest fills the plot, and spreads them evenly over its width.
// Labels, caption and unit are escaped here. An empty list still gives a chart, with its axis and
// no bars.
std::string bar_chart(const std::vector<Bar>& bars, std::string_view caption, std::string_view unit) {
  // Drawn in a 600-unit box scaled to the page: at a phone's 390 px a unit is about 0.6 px, so
  // the labels are 20 units tall to be read there (12 px), and one in ten bars carries one.
  constexpr double kWidth = 600, kHeight = 200, kLeft = 64, kBottom = 30, kTop = 18;
  double top = 0;
  for (const Bar& b : bars) top = std::max(top, b.value);
  // Without this, a chart of zeros would divide zero by zero below. The scale then reads 1 at the
  // top and the bars have no height.
  if (top <= 0) top = 1;
  // Leaves a plot of 532 by 152 units. An hour of 60 bars gets a step of about 8.87 units each.
  const double plot_w = kWidth - kLeft - 4, plot_h = kHeight - kBottom - kTop;
  const double step = bars.empty() ? plot_w : plot_w / static_cast<double>(bars.size());
  std::string out = "<figure class=\"chart\"><svg viewBox=\"0 0 " + number(kWidth) + " " + number(kHeight) +
                    "\" role=\"img\" aria-label=\"" + escape(caption) + "\">";
  out += "<line x1=\"" + number(kLeft) + "\" y1=\"" + number(kTop + plot_h) + "\" x2=\"" + number(kWidth - 4) +
         "\" y2=\"" + number(kTop + plot_h) + "\" class=\"axis\"/>";
  out += "<text x=\"" + number(kLeft - 6) + "\" y=\"" + number(kTop + 6) + "\" class=\"tick\" text-anchor=\"end\">" +
         number(top) + "</text>";
  out += "<text x=\"" + number(kLeft - 6) + "\" y=\"" + number(kTop + plot_h) +
         "\" class=\"tick\" text-anchor=\"end\">0</text>";
  for (std::size_t i = 0; i < bars.size(); ++i) {
    // A negative value is drawn as zero, because a rect may not have a negative height. With a top
    // of 20, a value of 5 gives 152 * 5 / 20 = 38 units.
    const double h = plot_h * std::max(0.0, bars[i].value) / top;
    // Each bar fills the middle 80 % of its step, leaving a tenth free on either side. SVG's y
    // grows downwards, so a bar starts at the axis minus its height: 170 - 38 = 132 for the bar of
    // 38 units.
    const double x = kLeft + step * static_cast<double>(i) + step * 0.1;
    out += "<rect x=\"" + number(x) + "\" y=\"" + number(kTop + plot_h - h) + "\" width=\"" + number(step * 0.8) +
           "\" height=\"" + number(h) + "\" class=\"bar\"><title>" + escape(bars[i].label) + ": " +
           number(bars[i].value) + " " + escape(unit) + "</title></rect>";
    // A label under every tenth bar and the last.
    if (i % 10 == 0 || (i + 1 == bars.size() && i % 10 >= 5)) {
      // The last bar is labelled only when it stands at least five bars past the previous label,
      // so the texts keep apart. Of 60 bars, 0, 10, 20, 30, 40, 50 and 59 carry one; of 63, the
      // last is number 62 and stays bare beside 60. The x given is the middle of the bar.
      out += "<text x=\"" + number(x + step * 0.4) + "\" y=\"" + number(kHeight - 4) +
             "\" class=\"tick\" text-anchor=\"middle\">" + escape(bars[i].label) + "</text>";
    }
  }
  out += "</svg><figcaption>" + escape(caption) + "</figcaption></figure>";
  return out;
}

// The chart's tick size is in the units of the SVG's viewBox, so it shrinks with the drawing and
// must fit the margins set in bar_chart(). "bar" names both a form layout and the chart's rects,
// hence the qualified selectors. On narrow screens the ranking's table head is hidden, and each
// "stat" cell shows its data-label instead, so those cells need that attribute.
const std::string_view kStyle = R"css(
:root { --ink:#3c281e; --card:#fff8e8; --accent:#e65028; --gold:#fac43c; --line:#e4d6bc; --blue:#468cdc; }
* { box-sizing: border-box; }
body { margin:0; font:15px/1.45 system-ui, sans-serif; color:var(--ink); background:#f4ead6; }
header { display:flex; flex-wrap:wrap; align-items:center; gap:.5rem 1rem; padding:.6rem 1rem;
         background:var(--ink); color:#fff; }
header .brand { font-weight:700; }
header nav { display:flex; flex-wrap:wrap; gap:.25rem; flex:1; }
header nav a { color:#fff; text-decoration:none; padding:.25rem .6rem; border-radius:.4rem; }
header nav a.active, header nav a:hover { background:rgba(255,255,255,.18); }
main { max-width:70rem; margin:0 auto; padding:1rem; }
h1 { font-size:1.4rem; margin:.2rem 0 1rem; }
.cards { display:grid; grid-template-columns:repeat(auto-fit, minmax(11rem, 1fr)); gap:.8rem; margin-bottom:1rem; }
.card { background:var(--card); border:1px solid var(--line); border-radius:.6rem; padding:.8rem; }
.card .value { font-size:1.6rem; font-weight:700; }
.scroll { overflow-x:auto; background:var(--card); border:1px solid var(--line); border-radius:.6rem; }
table { border-collapse:collapse; width:100%; }
th, td { text-align:left; padding:.4rem .6rem; border-bottom:1px solid var(--line); white-space:nowrap; }
td.num, th.num { text-align:right; font-variant-numeric:tabular-nums; }
form.inline { display:inline; margin:0; }
form.bar { display:flex; flex-wrap:wrap; gap:.5rem; align-items:center; margin:0 0 1rem; }
input[type=text], input[type=password], input[type=number], select {
  font:inherit; padding:.35rem .5rem; border:1px solid var(--line); border-radius:.4rem; min-width:0; }
button { font:inherit; padding:.3rem .8rem; border:0; border-radius:.4rem; background:var(--blue); color:#fff; cursor:pointer; }
button.danger { background:var(--accent); }
header button { background:rgba(255,255,255,.18); }
.masked { color:#888; font-style:italic; }
.badge { display:inline-block; padding:0 .4rem; border-radius:.3rem; background:var(--gold); font-size:.8rem; }
.badge.off { background:#ccc; }
.message { padding:.5rem .8rem; border-radius:.4rem; background:#fde6b0; margin-bottom:1rem; }
.error { background:#f8c9bb; }
figure.chart { margin:0 0 1rem; background:var(--card); border:1px solid var(--line); border-radius:.6rem; padding:.6rem; }
figure.chart svg { width:100%; height:auto; display:block; }
figure.chart .bar { fill:var(--accent); }
figure.chart .axis { stroke:var(--ink); stroke-width:1; }
figure.chart .tick { font-size:20px; fill:var(--ink); }
figcaption { font-size:.85rem; color:#6b5444; }
.login { max-width:24rem; margin:3rem auto; }
.login input { width:100%; margin:.5rem 0; }
table.record th { width:1%; vertical-align:top; }
table.record td { white-space:normal; overflow-wrap:anywhere; }
table.record ul { margin:0; padding-left:1.1rem; }
.actions { display:flex; flex-wrap:wrap; gap:.5rem; margin:1rem 0; }
a.back { display:inline-block; margin-top:1rem; }
@media (max-width: 40rem) {
  main { padding:.6rem; } th, td { padding:.35rem .4rem; }
  /* Ranking rows as lines that wrap within a phone's width: rank, name and score first, the
     other figures and the button below them. */
  table.ranking thead { display:none; }
  table.ranking tr { display:flex; flex-wrap:wrap; align-items:center; gap:.15rem .7rem; padding:.45rem .5rem;
                     border-bottom:1px solid var(--line); }
  table.ranking td { border:0; padding:0; }
  table.ranking td.rank { min-width:1.8rem; font-weight:700; }
  table.ranking td.name { flex:1 1 8rem; min-width:0; white-space:normal; overflow-wrap:anywhere; }
  table.ranking td.stat { font-size:.85rem; color:#6b5444; }
  table.ranking td.stat::before { content:attr(data-label) " "; }
  table.ranking td.act { margin-left:auto; }
}
)css";

// One listener on the document serves every form, as submit events bubble up to it. A form without
// data-confirm goes straight through; declining the question cancels the submission, so no request
// is sent.
const std::string_view kScript = R"js(
// Asks before actions that change what players see.
document.addEventListener('submit', function (event) {
  var question = event.target.getAttribute('data-confirm');
  if (question && !window.confirm(question)) event.preventDefault();
});
)js";

}  // namespace server::console::html
