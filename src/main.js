const { invoke } = window.__TRELLIS__.core;

let greetInputEl;
let greetMsgEl;

async function greet() {
  // Calling native commands from pages: see docs/calling-native-commands.md of the Trellis shell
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
