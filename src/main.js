const { invoke } = window.__TRELLIS__.core;

let greetInputEl;
let greetMsgEl;

async function greet() {
  // Calling native commands from pages: see the Trellis shell's native/shell/core/js/COMMANDS.md
  greetMsgEl.textContent = await invoke("greet", { name: greetInputEl.value });
}

window.addEventListener("DOMContentLoaded", () => {
  greetInputEl = document.querySelector("#greet-input");
  greetMsgEl = document.querySelector("#greet-msg");
  document.querySelector("#greet-form").addEventListener("submit", (e) => {
    e.preventDefault();
    greet();
  });
});
