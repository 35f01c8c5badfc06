// Placeholder page: shows the window and tells the shell the page works.
const hv = window.__HV__;
const app = document.getElementById("app");
app.textContent = "HALVOREN";
app.addEventListener("mousedown", (e) => {
  if (e.button === 0) hv.window.startDragging().catch(() => {});
});

let shown = false;
async function reveal() {
  if (shown) return;
  shown = true;
  try { await hv.window.show(); } catch (e) { /* the shell shows it after 4 s anyway */ }
  try { await hv.invoke("shell_ready"); } catch (e) {
    hv.invoke("ui_log", { msg: "shell_ready failed: " + e }).catch(() => {});
  }
}
// A hidden window runs no animation frame in WebKitGTK: the timer covers that case.
requestAnimationFrame(reveal);
setTimeout(reveal, 150);
setTimeout(() => hv.invoke("shell_ready").catch(() => {}), 5000);
