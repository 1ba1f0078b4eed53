// Injected by the shell into every page before any of the page's scripts run.
(() => {
  "use strict";
  const host = window.webkit.messageHandlers;

  // Map values are written as plain objects, as the back end reads every argument as a JSON object.
  const replacer = (_key, value) => (value instanceof Map ? Object.fromEntries(value) : value);

  Object.defineProperty(window, "__quorvanePost", {
    value: (message) => host.quorvane.postMessage(JSON.stringify(message, replacer)),
    writable: false,
    configurable: false,
  });

  // Links meant for a new window go to the system's handler; the web view itself never leaves the page.
  const openedSchemes = ["http://", "https://", "mailto:", "tel:"];
  // An HTML link's href is resolved already; an SVG link's is an animated string holding the attribute.
  const addressOf = (link) => {
    if (typeof link.href === "string") return link.href;
    const written = link.href?.baseVal;
    if (!written) return "";
    try {
      return new URL(written, link.baseURI).href;
    } catch {
      return "";
    }
  };
  // Target keywords compare ASCII case-insensitively ("_BLANK" is "_blank"; U+212A KELVIN SIGN is no "k").
  const asciiLower = (text) => text.replace(/[A-Z]/g, (letter) => letter.toLowerCase());
  document.addEventListener("click", (event) => {
    const link = event.target instanceof Element ? event.target.closest("a") : null;
    if (!link) return;
    const address = addressOf(link);
    if (!address) return;
    const target = link.getAttribute("target") ?? document.querySelector("base[target]")?.target ?? "";
    if (asciiLower(target) !== "_blank" || !openedSchemes.some((scheme) => address.startsWith(scheme))) return;
    event.preventDefault();
    host.quorvaneLink.postMessage(address);
  });

  // The page may ask for another update check by dispatching this event on the window.
  window.addEventListener("quorvane://update", () => host.quorvaneUpdate.postMessage(""));

  window.__quorvanePost({ cmd: "__initialized", callback: 0, error: 0, url: location.href });
})();
