// The page half of a call, as the front end does it: two one-shot functions "_<id>", then one post.
function invokeCommand(cmd, args = {}) {
  return new Promise((resolve, reject) => {
    const [callback, error] = window.crypto.getRandomValues(new Uint32Array(2));
    const once = (id, other, settle) =>
      Object.defineProperty(window, `_${id}`, {
        value: (value) => {
          Reflect.deleteProperty(window, `_${id}`);
          settle(value);
          Reflect.deleteProperty(window, `_${other}`);
        },
        writable: false,
        configurable: true,
      });
    once(callback, error, resolve);
    once(error, callback, reject);
    window.__quorvanePost({ cmd, callback, error, ...args });
  });
}

const calls = {
  get_records: () => invokeCommand("get_records", { params: { path: "./DnsList.json" } }),
  pings: () => invokeCommand("pings", { address: "127.0.0.1" }),
  check_dns_pollution: () => invokeCommand("check_dns_pollution", { domain: "localhost" }),
  openDialog: () =>
    invokeCommand("module", { __module: "Dialog", message: { cmd: "openDialog", options: {} } }),
};

const out = document.getElementById("out");
for (const button of document.querySelectorAll("button[data-cmd]")) {
  button.addEventListener("click", async () => {
    try {
      out.textContent = JSON.stringify(await calls[button.dataset.cmd](), null, 2);
    } catch (error) {
      out.textContent = `error: ${error}`;
    }
  });
}
